// The compiler's course: every source file read into screens, the given values put into their
// pictures, the handles checked once across all files, then each screen laid out and written.

#include "screen_compiler.h"

#include <map>

#include "error_sink.h"
#include "record_image.h"
#include "screen_layout.h"
#include "source_reader.h"
#include "value_cells.h"

namespace snt::screen_compiler {

std::string CompileError::describe() const {
    std::string text = path + ":" + std::to_string(line) + ": ";
    if (!screenId.empty()) text += "screen " + screenId + ": ";
    return text + message;
}

namespace {

// A handle names one record in the whole program.
void checkHandlesOnce(const std::vector<ScreenSource>& screens, ErrorSink& errors) {
    std::map<std::string, const ScreenSource*> handles;
    for (const ScreenSource& screen : screens) {
        auto [found, added] = handles.try_emplace(screen.handle, &screen);
        if (!added) {
            errors.add(screen.path, screen.line, screen.id,
                       "the handle " + screen.handle + " is already used at " +
                           found->second->path + ":" + std::to_string(found->second->line));
        }
    }
}

// The screen's record, or nullopt when the screen has a fault.
std::optional<CompiledScreen> compileScreen(const ScreenSource& source, ErrorSink& sink) {
    const ScreenErrors errors(sink, source.path, source.id);
    const std::size_t errorsBefore = errors.count();
    const std::optional<RecordLayout> layout = layOutScreen(source, errors);
    if (!layout) return std::nullopt;
    std::vector<std::uint8_t> bytes = writeRecordImage(*layout);
    if (bytes.size() > largestRecordSize) {
        errors.fail(source.line, "the record is larger than 65,535 bytes");
        return std::nullopt;
    }
    if (errors.count() != errorsBefore) return std::nullopt;
    return CompiledScreen{source.handle, source.id, source.path, source.line, std::move(bytes)};
}

} // namespace

CompileResult compileScreenSources(const std::vector<SourceFile>& sources, const ValueMap& values) {
    CompileResult result;
    ErrorSink errors(result.errors);
    std::vector<ScreenSource> screens;
    for (const SourceFile& file : sources)
        readSourceFile(file, screens, errors);
    for (ScreenSource& screen : screens)
        putValues(screen, values, errors);
    checkHandlesOnce(screens, errors);
    for (const ScreenSource& screen : screens) {
        if (auto compiled = compileScreen(screen, errors))
            result.screens.push_back(std::move(*compiled));
    }
    return result;
}

} // namespace snt::screen_compiler
