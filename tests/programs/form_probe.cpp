// One form of the program on a real terminal, for the end-to-end test of field editing: it shows
// the Create Tracker File dialog and writes what the form left in its three variables to
// form.out in the current directory.

#include <cstdio>
#include <string>

#include "shell/platform/host_process.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    snt::HostProcess host = snt::captureHostProcess(argc, argv);
    snt::MachineSettingsResult settings =
        snt::readMachineSettings(host.environment, host.currentDirectory);
    if (!settings.error.empty()) return 2;
    snt::Program program(std::move(settings.settings));
    program.bios.openTerminal();

    std::string scan(33 + 2, ' '), pc(8 + 2, ' '),
        tracker("D930504A "
                "\0\x09",
                9 + 2);
    scan[33] = 0, scan[34] = 33, pc[8] = 0, pc[9] = 8;
    auto bytes = [](std::string& text) {
        return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    };
    program.variables.bind(snt::BoundVariable::CreateScanDirectory, bytes(scan));
    program.variables.bind(snt::BoundVariable::CreatePcName, bytes(pc));
    program.variables.bind(snt::BoundVariable::CreateTrackerName, bytes(tracker));
    bool cancelled = program.screen.showScreen(snt::Screen::CreateDialog);

    if (FILE* out = std::fopen("form.out", "wb")) {
        std::fprintf(out, "cancelled=%d\n", cancelled ? 1 : 0);
        std::fwrite(scan.data(), 1, scan.size(), out);
        std::fwrite(pc.data(), 1, pc.size(), out);
        std::fwrite(tracker.data(), 1, tracker.size(), out);
        std::fclose(out);
    }
    program.dos.terminate(0);
}
