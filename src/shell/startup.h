#pragma once

#include <cstdint>

namespace snt {

struct Program;

// Everything from the start of the program to its end: the command line, then the help pages,
// the unattended scan or the interactive run. Returns the exit code of a normal end; an orderly
// stop does not return.
std::uint8_t runProgram(Program& program);

} // namespace snt
