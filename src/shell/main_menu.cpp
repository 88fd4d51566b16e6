/*
 * Runs the main loop: shows the menu, looks up the chosen item in a table of commands and runs
 * that command to its end before the menu comes back. What is pending in program.messages is shown
 * with the menu and cleared once the menu has been answered.
 */
#include "shell/main_menu.h"

#include "config/configuration_dialog.h"
#include "report/determine_changes.h"
#include "shell/command_contexts.h"
#include "shell/help_pages.h"
#include "tracker/create_tracker.h"
#include "tracker/erase_command.h"

namespace snt {

namespace {

using Command = void (*)(Program&);
// Indexed by the menu item; item 0 (Exit) is the menu's own.
// Each command is handed the parts of the program it uses.
constexpr Command commands[] = {
    nullptr,
    [](Program& program) { createTrackerFile(createTrackerContext(program)); },
    [](Program& program) { determineDriveChanges(driveChangesContext(program)); },
    [](Program& program) { eraseTrackerFiles(eraseContext(program)); },
    [](Program& program) { runConfigurationDialog(configurationDialogContext(program)); },
    [](Program& program) { showHelpPages(program.screen); },
    [](Program& program) { showInformationPages(program.screen); }};

// True when the user confirms leaving.
bool exitConfirmed(Program& program) {
    // A true result, which runMainMenu reads as cancelled, also confirms leaving. Otherwise only Y
    // or y does, and another answer leads back to the menu.
    if (program.screen.showScreen(Screen::ExitQuestion)) return true;
    std::uint8_t answer = program.menu.exitAnswer[0];
    return answer == 'Y' || answer == 'y';
}

} // namespace

void runMainMenu(Program& program) {
    MessageLines& lines = program.messages;
    while (true) {
        if (lines.noticePending()) program.screen.showScreen(Screen::NoticeLine);
        lines.showPendingMessage();
        bool cancelled = program.screen.showScreen(Screen::MainMenu);
        lines.clearPendingMessage();
        if (lines.noticePending()) {
            lines.clearNotice();
            program.screen.showScreen(Screen::NoticeLine); // takes it down
        }
        // Index 36 is the last of the 37 bytes, behind the item's text.
        std::uint8_t item = program.menu.choice[34 + 2];
        // The table has seven entries, so items 1 to 6 run a command. Item 0 must be caught here
        // because its entry is null.
        if (cancelled || item == 0 || item >= std::size(commands)) {
            if (exitConfirmed(program)) return;
            continue;
        }
        commands[item](program);
    }
}

} // namespace snt
