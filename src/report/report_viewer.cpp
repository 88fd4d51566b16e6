#include "report/report_viewer.h"

#include <algorithm>
#include <optional>

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
#include "report/report_output.h"
#include "screen/field_text.h"
#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "shell/platform/bios.h"
#include "shell/platform/little_endian.h"

namespace snt {

namespace {

constexpr std::size_t tailPathLimit = 60;
constexpr std::uint8_t carriageReturn = 0x0D;

// A notice with one output field: it waits for a key after its (empty) form, and stays up as a
// display-only window until it is shown once more to take it down.
void showFieldNotice(ScreenEngine& screen, Screen notice) {
    screen.showScreen(notice, {.waitKeyAfterForm = true});
    screen.showScreen(notice, {.takeDownDisplayOnly = true});
}

void viewerNotFound(const ViewerContext& context, std::string_view viewer) {
    setFieldText(context.output.viewerName, viewer);
    showFieldNotice(context.screen, Screen::ViewerNotFound);
    // The dialog follows so that the name can be corrected; it opens as it always does.
    runConfigurationDialog({context.dos, context.screen, context.messages, context.configuration});
}

} // namespace

std::string viewerCommandTail(std::string_view reportPath) {
    std::size_t end = std::min({reportPath.find(' '), reportPath.find('\0'), reportPath.size()});
    end = std::min(end, tailPathLimit);
    std::string tail;
    tail.push_back(static_cast<char>(1 + end));
    tail.push_back(' ');
    tail.append(reportPath.substr(0, end));
    tail.push_back(static_cast<char>(carriageReturn));
    return tail;
}

bool viewReport(const ViewerContext& context, std::string_view reportPath) {
    // Kept before the searches, as the caller's buffer is not ours.
    const std::string report(reportPath);
    const std::string viewer(context.configuration.record.text(ConfigField::Viewer));
    if (viewer.empty()) return false;

    ScreenEngine& screen = context.screen;
    std::optional<std::string> directory = findOnPath(context.dos, viewer);
    if (!directory) directory = findInCurrentDirectory(context.dos, viewer);
    if (!directory) {
        viewerNotFound(context, viewer);
        return false;
    }
    const std::string viewerPath = *directory + viewer;

    // What went wrong while the report was made (a damaged tracker file: the report is
    // incomplete) is on the message line before the report is read; it waits for the menu too.
    context.messages.showPendingMessage();
    screen.showScreen(Screen::ViewerFound); // Escape does not stop the viewer
    context.messages.hidePendingMessage();
    const std::string tail = viewerCommandTail(report);

    screen.showScreen(Screen::ViewerCover, {.noWait = true}); // saves the whole screen
    context.bios.setCursorPosition(24, 0);
    // The layer's load-and-execute reads the tail's text after its length byte, up to the CR.
    const DosStatus started = context.dos.execute(viewerPath, std::string_view(tail).substr(1),
                                                  context.dos.environmentBlock());
    if (started.ok()) {
        context.output.viewerExitCode = context.dos.childExitCode();
        // Taken down, the program's screen is back; the viewer may have changed the video state.
        screen.showScreen(Screen::ViewerCover, {.reapplyBrightBackground = true});
        return true;
    }

    screen.showScreen(Screen::ViewerStartFailed);
    screen.showScreen(Screen::ViewerCover, {.reapplyBrightBackground = true});
    // What explains this failure is the error of this start, not the exit code of an earlier run.
    writeLe16(context.output.viewerStartError.data(), started.error);
    showFieldNotice(screen, Screen::ViewerStartCode);
    return false;
}

} // namespace snt
