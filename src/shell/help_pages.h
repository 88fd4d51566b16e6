#pragma once

namespace snt {

class ScreenEngine;

// The five help pages, one key each; Escape ends the sequence at once.
void showHelpPages(ScreenEngine& screen);
// The two information pages, the same way.
void showInformationPages(ScreenEngine& screen);

} // namespace snt
