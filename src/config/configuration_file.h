#pragma once

namespace snt {

struct Program;

// Finds SNT.CFG on the PATH or in the current directory and reads it.
void loadConfiguration(Program& program);

} // namespace snt
