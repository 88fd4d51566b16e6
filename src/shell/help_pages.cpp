#include "shell/help_pages.h"

#include "screen/screen_engine.h"

namespace snt {

namespace {

// Each page waits for a key; Escape ends the sequence at once.
template <std::size_t N> void showPages(ScreenEngine& screen, const Screen (&pages)[N]) {
    for (Screen page : pages)
        if (screen.showScreen(page)) return;
}

} // namespace

void showHelpPages(ScreenEngine& screen) {
    static constexpr Screen pages[] = {Screen::HelpPage1, Screen::HelpPage2, Screen::HelpPage3,
                                       Screen::HelpPage4, Screen::HelpPage5};
    showPages(screen, pages);
}

void showInformationPages(ScreenEngine& screen) {
    static constexpr Screen pages[] = {Screen::InformationPage1, Screen::InformationPage2};
    showPages(screen, pages);
}

} // namespace snt
