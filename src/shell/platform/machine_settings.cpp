/*
 * Builds the emulated PC's settings in two passes: each setting's raw text is first chosen and
 * kept with its source, then a small reader per setting checks that text and stores the typed
 * value. The readers return an empty string on success and one line of error text otherwise, and
 * the first error ends the reading. Settings read before it are then already stored, so a caller
 * must look at the error before using the settings. Defaults, such as the drives C: and Z:, come
 * in where the chosen text is blank.
 */
#include "shell/platform/machine_settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "shell/platform/ascii.h"
#include "shell/platform/program_home.h"

namespace snt {

namespace {

// Strips spaces and tabs only, at both ends. A text of nothing else comes back empty, which is how
// the callers recognise a blank setting.
std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Keeps empty parts, so there is always at least one: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty part. Callers skip the empty ones themselves.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Makes `path` absolute and drops "." and empty components; ".." is left to realpath.
std::string absolutePath(const std::string& path, const std::string& base) {
    std::string full = !path.empty() && path[0] == '/' ? path : base + "/" + path;
    char resolved[PATH_MAX];
    // realpath also follows symbolic links, but it fails when a component is missing. The cleaning
    // below is the fallback for that case, which a removable drive without its directory needs:
    // "/mnt/./floppy/" becomes "/mnt/floppy".
    if (realpath(full.c_str(), resolved) != nullptr) return resolved;
    std::string clean;
    for (const std::string& part : splitOn(full, '/')) {
        if (part.empty() || part == ".") continue;
        clean += "/" + part;
    }
    // A path made only of slashes and dots leaves no parts, and that is the root.
    return clean.empty() ? "/" : clean;
}

// A setting's value as a message shows it: on one line, escaped, cut to its first 60 characters.
std::string shown(const std::string& value) {
    return escapedText(value, 60);
}

// `exists` tells a missing path from one that is there but is something else, such as a plain
// file. A failing stat of whatever kind counts as missing. Links are followed.
bool isDirectory(const std::string& path, bool& exists) {
    struct stat st {};
    exists = ::stat(path.c_str(), &st) == 0;
    return exists && S_ISDIR(st.st_mode);
}

// `fromFile`: the directories must be absolute.
std::string readDrives(const std::string& value, const std::string& cwd, bool fromFile,
                       MachineSettings& out) {
    // Each entry is stored as soon as it passes, so an error in a later entry leaves the earlier
    // drives mapped in `out`. The loop variable is a copy because it is trimmed in place.
    for (std::string entry : splitOn(value, ';')) {
        entry = trimmed(entry);
        // Makes a trailing or doubled ';' harmless.
        if (entry.empty()) continue;
        if (entry.size() < 2 || entry[1] != '=' ||
            !std::isalpha(static_cast<unsigned char>(entry[0])))
            return "SNT_DRIVES: \"" + shown(entry) + "\" is not LETTER=DIRECTORY[:TYPE]";
        // Either case of the letter gives the same index, 2 for both "c" and "C", so "c=/a;C=/b"
        // is caught below as a drive mapped twice.
        int index = toUpperAscii(entry[0]) - 'A';
        std::string directory = entry.substr(2);
        DriveType type = DriveType::Fixed;
        // The type follows the last colon; a host directory may not end in ":word".
        std::size_t colon = directory.rfind(':');
        // Without a colon the drive stays fixed. "D=/mnt/a:b:removable" gives the directory
        // "/mnt/a:b", while "D=/mnt/a:b" is refused, since "b" is taken for a type.
        if (colon != std::string::npos) {
            std::string word = directory.substr(colon + 1);
            if (word == "fixed")
                type = DriveType::Fixed;
            else if (word == "removable")
                type = DriveType::Removable;
            else if (word == "network")
                type = DriveType::Network;
            else
                return "SNT_DRIVES: unknown drive type \"" + shown(word) + "\" for drive " +
                       std::string(1, static_cast<char>('A' + index)) + ":";
            directory = directory.substr(0, colon);
        }
        if (directory.empty())
            return "SNT_DRIVES: drive " + std::string(1, static_cast<char>('A' + index)) +
                   ": has no host directory";
        if (out.drives[index].mapped)
            return "SNT_DRIVES: drive " + std::string(1, static_cast<char>('A' + index)) +
                   ": is mapped twice";
        if (fromFile && directory[0] != '/')
            return "SNT_DRIVES: the host directory " + shown(directory) + " of drive " +
                   std::string(1, static_cast<char>('A' + index)) +
                   ": must be written whole, from /, in a settings file";
        // Must come after the check for a leading '/', because the result is absolute whatever was
        // written.
        std::string root = absolutePath(directory, cwd);
        bool exists = false;
        bool directoryThere = isDirectory(root, exists);
        // A removable drive's directory may be missing: that is a drive with its door open.
        if (!directoryThere && !(type == DriveType::Removable && !exists))
            return "SNT_DRIVES: " + shown(directory) + " (drive " +
                   std::string(1, static_cast<char>('A' + index)) + ":) is not a directory";
        out.drives[index] = DriveMapping{true, root, type};
    }
    return "";
}

// Reads exactly `length` digits, with no sign or blank allowed. There is no overflow check, so
// callers keep the length small (four digits at most here). On failure `value` may hold a partial
// number.
bool readNumber(const std::string& text, std::size_t from, std::size_t length, int& value) {
    if (from + length > text.size()) return false;
    value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string readClock(const std::string& value, MachineSettings& out) {
    // YYYY-MM-DD HH:MM
    ClockSetting clock;
    std::string text = trimmed(value);
    // The length is tested first, which makes the fixed positions after it valid to index. The
    // fields are filled as the chain runs, so they are complete only when all of it holds.
    bool shapeOk = text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                   text[13] == ':' && readNumber(text, 0, 4, clock.year) &&
                   readNumber(text, 5, 2, clock.month) && readNumber(text, 8, 2, clock.day) &&
                   readNumber(text, 11, 2, clock.hour) && readNumber(text, 14, 2, clock.minute);
    // February stands at its longest, and the range check takes one day off outside leap years:
    // 2024-02-29 passes, 2023-02-29 does not, nor does 2100-02-29, as 2100 is not divisible by
    // 400.
    static constexpr int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (clock.year % 4 == 0 && clock.year % 100 != 0) || clock.year % 400 == 0;
    // `shapeOk` and the month's range come before the table lookup, so the index is always 0 to
    // 11.
    bool rangeOk = shapeOk && clock.year >= 1980 && clock.year <= 2107 && clock.month >= 1 &&
                   clock.month <= 12 && clock.day >= 1 &&
                   clock.day <= daysInMonth[clock.month - 1] - (clock.month == 2 && !leap) &&
                   clock.hour <= 23 && clock.minute <= 59;
    if (!rangeOk)
        return "SNT_CLOCK: \"" + shown(value) +
               "\" is not a date and time YYYY-MM-DD HH:MM (1980-2107)";
    out.clock = clock;
    return "";
}

std::string readMemory(const std::string& value, MachineSettings& out) {
    std::string text = trimmed(value);
    std::uint64_t kib = 0;
    // Fifteen digits stay far below the limit of 64 bits, so an accepted number cannot have
    // wrapped. A longer text is refused even if it is all digits, leading zeros included.
    bool ok = !text.empty() && text.size() <= 15;
    for (char c : text) {
        if (c < '0' || c > '9')
            ok = false;
        else
            kib = kib * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!ok) return "SNT_MEMORY: \"" + shown(value) + "\" is not a number of KiB";
    out.memoryLimitKiB = kib;
    return "";
}

std::string readThreads(const std::string& value, MachineSettings& out) {
    std::string text = trimmed(value);
    int threads = 0;
    // Three digits at most, so the value is 999 or less before it is compared with the limit. Zero
    // is accepted and stored, which differs from leaving the setting blank.
    const bool ok = !text.empty() && text.size() <= 3 && readNumber(text, 0, text.size(), threads);
    if (!ok || threads > static_cast<int>(maxReadAheadThreads))
        return "SNT_THREADS: \"" + shown(value) + "\" is not a number of threads from 0 to " +
               std::to_string(maxReadAheadThreads);
    out.readAheadThreads = static_cast<unsigned>(threads);
    return "";
}

// A printer port's host file, written in a settings file, must be absolute.
std::string checkPrinterTarget(MachineSetting setting, const SettingSource& source) {
    const std::string& target = source.value;
    // Passes what is not from the file, an empty target (no printer), a command after '|' and an
    // absolute path. The emptiness test must precede the look at the first character.
    if (source.kind != SettingSource::Kind::File || target.empty() || target[0] == '|' ||
        target[0] == '/')
        return "";
    return std::string(machineSettingNames[static_cast<std::size_t>(setting)]) + ": the file " +
           shown(target) + " must be written whole, from /, in a settings file";
}

} // namespace

std::optional<std::string> environmentValue(const std::vector<std::string>& environment,
                                            const std::string& name) {
    // The first match wins. The '=' right after the name keeps a longer name with the same
    // beginning from matching, and "NAME=" gives an empty string rather than nothing.
    for (const std::string& variable : environment)
        if (variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
            variable[name.size()] == '=')
            return variable.substr(name.size() + 1);
    return std::nullopt;
}

MachineSettingsResult readMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory,
                                          const SettingsFile& file) {
    MachineSettingsResult result;
    MachineSettings& settings = result.settings;
    settings.hostEnvironment = environment;
    settings.hostCurrentDirectory = hostCurrentDirectory;
    settings.settingsFile = file.path;
    settings.settingsFileRead = file.present;

    // Each setting from the environment, else from the file.
    for (std::size_t i = 0; i < machineSettingCount; ++i) {
        SettingSource& source = settings.sources[i];
        // Tests presence, not content: an empty variable still hides the file's entry. For most
        // settings the blank text then leads to the default.
        if (std::optional<std::string> value =
                environmentValue(environment, std::string(machineSettingNames[i]))) {
            source = SettingSource{SettingSource::Kind::Environment, 0, *value};
            continue;
        }
        // No break here, so when the file's entries repeat a setting, the last one counts, with
        // its line number.
        for (const SettingsFileEntry& entry : file.entries)
            if (static_cast<std::size_t>(entry.setting) == i)
                source = SettingSource{SettingSource::Kind::File, entry.line, entry.value};
    }
    auto given = [&](MachineSetting setting) -> const SettingSource& {
        return settings.sources[static_cast<std::size_t>(setting)];
    };
    auto isSet = [&](MachineSetting setting) {
        return given(setting).kind != SettingSource::Kind::Default;
    };
    // A bad value of the file is named with the file and its line.
    auto failed = [&](MachineSetting setting, const std::string& error) {
        // Passing on an empty error as false lets each caller wrap a reader's call directly and
        // return only when it failed.
        if (error.empty()) return false;
        const SettingSource& source = given(setting);
        result.error =
            source.kind == SettingSource::Kind::File
                ? escapedText(file.path) + ":" + std::to_string(source.line) + ": " + error
                : error;
        return true;
    };

    const SettingSource& drives = given(MachineSetting::Drives);
    // A blank SNT_DRIVES is treated like an absent one. A list that is given replaces C: and Z:
    // altogether: they exist then only if it names them.
    if (!trimmed(drives.value).empty()) {
        if (failed(MachineSetting::Drives,
                   readDrives(drives.value, hostCurrentDirectory,
                              drives.kind == SettingSource::Kind::File, settings)))
            return result;
    } else {
        settings.drives['C' - 'A'] =
            DriveMapping{true, absolutePath(hostCurrentDirectory, "/"), DriveType::Fixed};
        settings.drives['Z' - 'A'] = DriveMapping{true, "/", DriveType::Network};
    }
    // The program's home, a network drive (never scanned unless included), stays beside a set
    // SNT_DRIVES unless that maps Y: itself.
    std::string home = programHomeOf(environment);
    // Must follow the drive list, since it looks whether that took the letter. `programHome` is
    // set only together with the mapping, so a filled one means that the drive really is the home.
    if (!home.empty() && !settings.drives[homeDrive].mapped) {
        settings.drives[homeDrive] =
            DriveMapping{true, absolutePath(home, "/"), DriveType::Network};
        settings.programHome = home;
    }
    // Goes by whether the setting was given, not by its text: an empty SNT_PATH is stored as an
    // empty path, while an absent one leaves `dosPath` without a value.
    if (isSet(MachineSetting::Path)) settings.dosPath = given(MachineSetting::Path).value;
    if (const std::string& clock = given(MachineSetting::Clock).value; !trimmed(clock).empty()) {
        if (failed(MachineSetting::Clock, readClock(clock, settings))) return result;
    }
    if (const std::string& memory = given(MachineSetting::Memory).value; !trimmed(memory).empty()) {
        if (failed(MachineSetting::Memory, readMemory(memory, settings))) return result;
    }
    if (const std::string& threads = given(MachineSetting::Threads).value;
        !trimmed(threads).empty()) {
        if (failed(MachineSetting::Threads, readThreads(threads, settings))) return result;
    }
    // Both ports are checked before either is stored. The targets are kept exactly as given,
    // without trimming.
    for (MachineSetting port : {MachineSetting::Lpt1, MachineSetting::Lpt2})
        if (failed(port, checkPrinterTarget(port, given(port)))) return result;
    settings.lpt1 = given(MachineSetting::Lpt1).value;
    settings.lpt2 = given(MachineSetting::Lpt2).value;
    settings.video = trimmed(given(MachineSetting::Video).value);
    // The last check, so the answer of `failed` is not needed: the error is recorded and the
    // result returned either way. The comparison is case-sensitive, so "VGA" is refused.
    if (!settings.video.empty() && settings.video != "color" && settings.video != "mono" &&
        settings.video != "vga")
        failed(MachineSetting::Video,
               "SNT_VIDEO: \"" + shown(settings.video) + "\" is not color, mono or vga");
    return result;
}

MachineSettingsResult loadMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory) {
    SettingsFileResult file = readSettingsFile(settingsFilePathOf(environment));
    // An error in the settings file ends the start's reading even if the environment sets
    // everything. The settings returned with it are untouched defaults, without the environment or
    // the current directory.
    if (!file.error.empty()) {
        MachineSettingsResult result;
        result.error = file.error;
        return result;
    }
    return readMachineSettings(environment, hostCurrentDirectory, file.file);
}

} // namespace snt
