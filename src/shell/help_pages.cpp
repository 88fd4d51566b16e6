#include "shell/help_pages.h"

#include "shell/program.h"

namespace snt {

namespace {

// Each page waits for a key; Escape ends the sequence at once.
template <std::size_t N> void showPages(Program& program, const Screen (&pages)[N]) {
    for (Screen page : pages)
        if (program.screen.showScreen(page)) return;
}

} // namespace

void showHelpPages(Program& program) {
    static constexpr Screen pages[] = {Screen::HelpPage1, Screen::HelpPage2, Screen::HelpPage3,
                                       Screen::HelpPage4, Screen::HelpPage5};
    showPages(program, pages);
}

void showInformationPages(Program& program) {
    static constexpr Screen pages[] = {Screen::InformationPage1, Screen::InformationPage2};
    showPages(program, pages);
}

} // namespace snt
