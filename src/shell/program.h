#pragma once
// The program-wide state: one object per subsystem, made fresh for every run (and every test).

#include "shell/command_line.h"
#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"
#include "shell/program_flags.h"

namespace snt {

struct Program {
    explicit Program(MachineSettings settings) : dos(std::move(settings)) {}

    Dos dos;
    ProgramFlags flags;
    CommandLine commandLine;
};

} // namespace snt
