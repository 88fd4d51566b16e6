#pragma once

namespace snt {

struct Program;

// Runs one command after another until the user confirms leaving.
void runMainMenu(Program& program);

} // namespace snt
