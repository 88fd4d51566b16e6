#pragma once

namespace snt {

struct Program;

// The five help pages, one key each; Escape ends the sequence at once.
void showHelpPages(Program& program);
// The two information pages, the same way.
void showInformationPages(Program& program);

} // namespace snt
