#include "shell/main_menu.h"

#include "config/configuration_dialog.h"
#include "shell/help_pages.h"
#include "shell/program.h"
#include "tracker/create_tracker.h"
#include "tracker/erase_command.h"

namespace snt {

namespace {

// The command of Determine Drive Changes is built later; until then its item comes straight
// back to the menu.
void determineDriveChanges(Program&) {}

using Command = void (*)(Program&);
// Indexed by the menu item; item 0 (Exit) is the menu's own.
constexpr Command commands[] = {nullptr,
                                createTrackerFile,
                                determineDriveChanges,
                                eraseTrackerFiles,
                                runConfigurationDialog,
                                showHelpPages,
                                showInformationPages};

// True when the user confirms leaving.
bool exitConfirmed(Program& program) {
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
        std::uint8_t item = program.menu.choice[34 + 2];
        if (cancelled || item == 0 || item >= std::size(commands)) {
            if (exitConfirmed(program)) return;
            continue;
        }
        program.flags.escapePressed = 0;
        commands[item](program);
    }
}

} // namespace snt
