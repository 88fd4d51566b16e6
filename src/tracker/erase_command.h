#pragma once

namespace snt {

struct Program;

// Main-menu command E: the PC's tracker files in a list that stays up while the user erases them
// one by one (E on a line, then Y to the question); Escape ends it.
void eraseTrackerFiles(Program& program);

} // namespace snt
