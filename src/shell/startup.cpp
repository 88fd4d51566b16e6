#include "shell/startup.h"

#include "screen/screens.h"

#include "config/configuration_file.h"
#include "screen/orderly_stop.h"
#include "shell/command_contexts.h"
#include "shell/critical_error_handler.h"
#include "shell/help_pages.h"
#include "shell/main_menu.h"
#include "shell/no_terminal_advice.h"
#include "shell/platform/exit_codes.h"
#include "shell/unattended_scan.h"

namespace snt {

namespace {

// The background for the display type, with noWait; shown again, it comes down and gives back
// the screen (and colours) as they were before the program started.
void showBackground(Program& program) {
    bool monochrome = program.bios.videoMode() == 7;
    program.screen.showScreen(monochrome ? Screen::MonochromeBackground : Screen::ColourBackground,
                              {.noWait = true});
}

// The cursor at page 0, row 24, column 0, where DOS goes on after the program.
void putCursorForExit(Program& program) {
    program.bios.setCursorPosition(24, 0);
}

void runInteractive(Program& program) {
    showBackground(program);
    // Left at the start-up dialog: the program ends as it does from the menu.
    if (loadConfiguration(configurationLoadContext(program))) runMainMenu(program);
    showBackground(program);
}

} // namespace

std::uint8_t runProgram(Program& program) {
    // The process context (command tail and environment block) stays with the DOS layer.
    installCriticalErrorHandler(program);

    const CommandLineOutcome outcome =
        readCommandLine(program.commandLine, program.dos.commandTail());
    CommandLine& line = program.commandLine;
    // /QUIET belongs to the unattended scan: without /SCAN it changes nothing, and the scans of
    // the interactive commands show their windows.
    program.flags.quietMode = line.given(optionQuiet) && line.given(optionScan) ? 1 : 0;
    // Every run shows windows from the start but the quiet unattended scan, which takes the
    // terminal only when a window must wait for an answer (the directory question), so that
    // what it prints stands on the terminal's normal screen.
    const bool quietScan =
        !line.given(optionHelp) && line.given(optionScan) && program.flags.quietMode;
    // The help pages and the main menu wait for keys from the start: with no terminal to show
    // them on, one line says why. The unattended scan goes on without one, and so does the range
    // notice of a bad command line, whose text then goes to standard error.
    const bool interactive = line.given(optionHelp) || !line.given(optionScan);
    if (interactive && outcome != CommandLineOutcome::FilesValueTooLarge)
        program.bios.requireTerminal();
    else if (!quietScan)
        program.bios.takeTerminal();
    if (outcome == CommandLineOutcome::FilesValueTooLarge)
        orderlyStop(program.screen, program.dos, stop_notice::filesValueRange, exitNormal);

    std::uint8_t exitCode = exitNormal;
    if (line.given(optionHelp)) {
        showHelpPages(program.screen);
    } else if (line.given(optionScan)) {
        // Under cron or a timer, where no key can come, a window that waits says what to do.
        adviseWhereNoKeyCanCome(program);
        exitCode = runConfiguredScan(program);
    } else {
        runInteractive(program);
    }
    putCursorForExit(program);
    return exitCode;
}

} // namespace snt
