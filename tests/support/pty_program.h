#pragma once
// A program on a pseudo-terminal of the test's own, which plays the terminal: it reads every
// byte the program writes, answers as a terminal would, types keys and changes the size, as a
// terminal emulator does when it honours a request to resize.

#include <chrono>
#include <string>
#include <string_view>

namespace snt::test {

class PtyProgram {
public:
    // Runs `command` under /bin/sh on a new terminal of `columns` x `rows`.
    PtyProgram(const std::string& command, int columns, int rows);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads until the output from `from` on holds `text`, for at most thirty seconds; the position
    // after the text, or npos.
    std::size_t waitFor(std::string_view text, std::size_t from = 0);
    // Reads whatever comes for `time`.
    void readFor(std::chrono::milliseconds time);
    void type(std::string_view bytes);
    void resize(int columns, int rows);
    // Reads to the end and returns the exit code (-1 when it did not end in thirty seconds).
    int finish();
    const std::string& output() const { return output_; }

private:
    bool readSome(int timeoutMs);

    int master_ = -1;
    int pid_ = -1;
    std::string output_;
    bool ended_ = false;
};

} // namespace snt::test
