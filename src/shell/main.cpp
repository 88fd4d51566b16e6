// SNT: the program's entry point on the host.

#include <cstdio>
#include <string>

#include "shell/host_options.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/host_process.h"
#include "shell/platform/machine_settings.h"
#include "shell/platform/program_home.h"
#include "shell/program.h"
#include "shell/settings_listing.h"
#include "shell/startup.h"

namespace {

// --help, --version and --settings: the text on standard output, nothing else; a failed write (a
// full disk, a closed pipe) is an error, as with the GNU tools.
int printText(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "snt: standard output cannot be written\n");
        return snt::exitPlatformStop;
    }
    return snt::exitNormal;
}

} // namespace

int main(int argc, char** argv) {
    snt::HostProcess host = snt::captureHostProcess(argc, argv);
    // The emulated PC's own options come before anything else: they never take the terminal or
    // make the home, and only --settings reads the settings.
    snt::HostOptions options = snt::readHostOptions(host.arguments);
    switch (options.action) {
    case snt::HostOptions::Action::Refuse:
        std::fprintf(stderr, "snt: %s\n", options.problem.c_str());
        return snt::exitPlatformStop;
    case snt::HostOptions::Action::Help:
        return printText(snt::usageText(snt::programHomeOf(host.environment),
                                        snt::settingsFilePathOf(host.environment)));
    case snt::HostOptions::Action::Version:
        return printText(snt::versionText());
    case snt::HostOptions::Action::Settings:
    case snt::HostOptions::Action::Run:
        break;
    }

    // The settings file, then the environment: a bad line or value stops the program here,
    // before anything is drawn.
    snt::MachineSettingsResult settings =
        snt::loadMachineSettings(host.environment, host.currentDirectory);
    if (settings.error.empty() && options.action == snt::HostOptions::Action::Settings) {
        // The PC as this start would make it, but nothing is made or linked.
        const snt::Dos dos(settings.settings);
        return printText(snt::settingsListing(settings.settings, dos));
    }
    if (settings.error.empty())
        settings.error = snt::prepareProgramHome(
            settings.settings,
            snt::findProgramFiles(snt::runningProgramPath(), SNT_FILES_FROM_BIN));
    if (!settings.error.empty()) {
        std::fprintf(stderr, "snt: %s\n", settings.error.c_str());
        return snt::exitPlatformStop;
    }
    snt::Program program(std::move(settings.settings));
    program.dos.setCommandTail(options.dosArguments);
    // The user's terminal, if there is one, taken when the run first shows something (the
    // unattended scan with /QUIET may never); without, the screen stays in memory.
    program.bios.allowTerminal();
    program.dos.terminate(snt::runProgram(program));
}
