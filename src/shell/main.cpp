// SNT: the program's entry point on the host.

#include <cstdio>

#include "shell/exit_codes.h"
#include "shell/platform/host_process.h"
#include "shell/platform/machine_settings.h"
#include "shell/program.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    snt::HostProcess host = snt::captureHostProcess(argc, argv);
    snt::MachineSettingsResult settings =
        snt::readMachineSettings(host.environment, host.currentDirectory);
    if (!settings.error.empty()) {
        std::fprintf(stderr, "snt: %s\n", settings.error.c_str());
        return snt::exitPlatformStop;
    }
    snt::Program program(std::move(settings.settings));
    program.dos.setCommandTail(host.arguments);
    // The user's terminal, if there is one, taken when the run first shows something (the
    // unattended scan with /QUIET may never); without, the screen stays in memory.
    program.bios.allowTerminal();
    program.dos.terminate(snt::runProgram(program));
}
