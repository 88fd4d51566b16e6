// One form of the program on a real terminal, for the end-to-end test of field editing: it shows
// the Create Tracker File dialog and writes what the form left in its three variables to
// form.out in the current directory. With the argument "work" it instead leaves a notice up
// right after a frame went out and works for a minute without a BIOS call; with "progress" it
// refreshes the scan's progress window 20,000 times as fast as it can, the last time with the
// path C:\FINAL\*.*, then looks at the keyboard as the scan does, and waits a minute.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "create_dialog_run.h"
#include "shell/platform/host_process.h"
#include "shell/platform/little_endian.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    snt::HostProcess host = snt::captureHostProcess(argc, argv);
    snt::MachineSettingsResult settings =
        snt::readMachineSettings(host.environment, host.currentDirectory);
    if (!settings.error.empty()) return 2;
    snt::Program program(std::move(settings.settings));
    program.bios.openTerminal();
    if (argc > 1 && std::string_view(argv[1]) == "work") {
        program.bios.present();
        program.screen.showScreen(snt::Screen::FilesRangeNotice, {.drawAndLeaveUp = true});
        // Works for long, so that even a slow machine shows the window before the end.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        program.dos.terminate(0);
    }

    if (argc > 1 && std::string_view(argv[1]) == "progress") {
        auto& path = program.scan.progressPath;
        for (std::uint16_t n = 1; n <= 20000; ++n) {
            const std::string shown =
                n == 20000 ? "C:\\FINAL\\*.*" : "C:\\" + std::to_string(10000000 + n) + "\\*.*";
            std::fill(path.begin(), path.begin() + 31, ' ');
            std::copy(shown.begin(), shown.end(), path.begin());
            snt::writeLe16(program.scan.directoryCount.data(), n);
            program.screen.showScreen(snt::Screen::ScanProgress);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        program.bios.peekKey();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        program.dos.terminate(0);
    }

    std::string result = snt::test::runCreateDialog(program);
    if (FILE* out = std::fopen("form.out", "wb")) {
        std::fwrite(result.data(), 1, result.size(), out);
        std::fclose(out);
    }
    program.dos.terminate(0);
}
