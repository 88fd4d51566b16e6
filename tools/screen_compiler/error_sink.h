#pragma once
// Where the compiler's steps report what is wrong with a source: each error names the file, the
// line and the screen it lies in.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "screen_compiler.h"

namespace snt::screen_compiler {

class ErrorSink {
public:
    explicit ErrorSink(std::vector<CompileError>& errors) : errors_(errors) {}
    void add(const std::string& path, int line, const std::string& screenId, std::string message) {
        errors_.push_back({path, line, screenId, std::move(message)});
    }
    // A step compares counts to learn whether it found a fault.
    std::size_t count() const { return errors_.size(); }

private:
    std::vector<CompileError>& errors_;
};

// The errors of one source line: its file and number, and the screen it is read under.
class LineErrors {
public:
    LineErrors(ErrorSink& sink, const std::string& path, int line, std::string screenId)
        : sink_(sink), path_(path), line_(line), screenId_(std::move(screenId)) {}
    void fail(std::string message) const { sink_.add(path_, line_, screenId_, std::move(message)); }

private:
    ErrorSink& sink_;
    const std::string& path_;
    int line_;
    std::string screenId_;
};

// The errors of one screen as it is laid out, each at a line of its source.
class ScreenErrors {
public:
    ScreenErrors(ErrorSink& sink, const std::string& path, const std::string& screenId)
        : sink_(sink), path_(path), screenId_(screenId) {}
    void fail(int line, std::string message) const {
        sink_.add(path_, line, screenId_, std::move(message));
    }
    std::size_t count() const { return sink_.count(); }

private:
    ErrorSink& sink_;
    const std::string& path_;
    const std::string& screenId_;
};

} // namespace snt::screen_compiler
