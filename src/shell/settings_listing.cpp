/*
 * Turns the machine settings and the DOS layer's state into one block of text, reading both and
 * changing neither. The settings come first, found by a shared index into the sources and the
 * names, each with its origin and either the value given or a description of the default. The
 * settings file and the mapped drives follow from the settings, while the DOS PATH and the current
 * directory are asked of the DOS object.
 */
#include "shell/settings_listing.h"

#include <cstdio>

#include "config/configuration_file.h"
#include "shell/platform/program_home.h"

namespace snt {

namespace {

using Kind = SettingSource::Kind;

// What a setting's default is, in words, where nothing sets it.
std::string defaultOf(MachineSetting setting, const MachineSettings& settings) {
    switch (setting) {
    case MachineSetting::Drives:
        return "C: the current directory, Y: the program's home, Z: / (network)";
    case MachineSetting::Path:
        return "Y:\\, then the host PATH through the drives";
    case MachineSetting::Lpt1:
    case MachineSetting::Lpt2:
        return "not connected";
    case MachineSetting::Video:
        // NO_COLOR set to an empty string counts as not set, so only a non-empty value gives mono.
        if (!environmentValue(settings.hostEnvironment, "NO_COLOR").value_or("").empty())
            return "mono, for NO_COLOR is set";
        return "vga where the terminal shows the palette, else color";
    case MachineSetting::Clock:
        return "the host's local time";
    case MachineSetting::Memory:
        return "no limit but the host's";
    case MachineSetting::Threads: {
        const unsigned threads = Dos::defaultReadAheadThreads();
        return threads == 0
                   ? "0: one processor, no read-ahead"
                   : std::to_string(threads) + ": the processors this process may use, at most 8";
    }
    }
    return "";
}

std::string originOf(const SettingSource& source) {
    switch (source.kind) {
    case Kind::Environment:
        return "environment";
    case Kind::File:
        return "snt.conf:" + std::to_string(source.line);
    case Kind::Default:
        break;
    }
    return "default";
}

std::string settingsFileLine(const MachineSettings& settings) {
    if (settings.settingsFile.empty())
        return "Settings file: none, for neither XDG_CONFIG_HOME nor HOME is set\n";
    return "Settings file: " + escapedText(settings.settingsFile) +
           (settings.settingsFileRead ? " (read)\n" : " (not there)\n");
}

const char* typeName(DriveType type) {
    switch (type) {
    case DriveType::Fixed:
        return "fixed";
    case DriveType::Removable:
        return "removable";
    case DriveType::Network:
        return "network";
    }
    return "";
}

std::string driveLines(const MachineSettings& settings) {
    std::string text = "Drives:\n";
    // The index is the drive letter counted from A, so 2 prints as C:, and an unmapped drive gets
    // no line.
    for (std::uint8_t d = 0; d < settings.drives.size(); ++d) {
        const DriveMapping& drive = settings.drives[d];
        if (!drive.mapped) continue;
        char start[32];
        std::snprintf(start, sizeof start, "  %c:  %-10s ", 'A' + d, typeName(drive.type));
        text += start + escapedText(drive.hostRoot);
        const bool there = Dos::isHostDirectory(drive.hostRoot);
        // The home drive is tested first: while its directory is missing it is announced as still
        // to be made, not as absent.
        if (d == homeDrive && !settings.programHome.empty())
            text += there ? "  (the program's home)" : "  (the program's home, made at the start)";
        else if (!there)
            text += drive.type == DriveType::Removable ? "  (not there: its door is open)"
                                                       : "  (not there)";
        text += "\n";
    }
    return text;
}

} // namespace

std::string settingsListing(const MachineSettings& settings, const Dos& dos) {
    std::string text = "Settings of the emulated PC (the environment wins over the file):\n";
    for (std::size_t i = 0; i < machineSettingCount; ++i) {
        const SettingSource& source = settings.sources[i];
        const auto setting = static_cast<MachineSetting>(i);
        // Default is tested before emptiness, so "(empty)" appears only where the environment or
        // the file gave an empty value.
        const std::string value = source.kind == Kind::Default ? defaultOf(setting, settings)
                                  : source.value.empty()       ? std::string("(empty)")
                                                               : escapedText(source.value);
        char start[64];
        // The columns are minimum widths: "snt.conf:1234" just fills its 13, and a longer origin
        // pushes the value to the right. The value is appended outside the fixed buffer, so its
        // length has no limit here.
        std::snprintf(start, sizeof start, "  %-12s %-13s ", machineSettingNames[i].data(),
                      originOf(source).c_str());
        text += start + value + "\n";
    }
    text += settingsFileLine(settings);
    text += "\n" + driveLines(settings);
    const std::string path = dos.dosPathVariable();
    text += "DOS PATH: " + (path.empty() ? std::string("(empty)") : escapedText(path)) + "\n";
    text += "Current directory: " + currentDirectoryText(dos) + "\n";
    return text;
}

} // namespace snt
