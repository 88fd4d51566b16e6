/*
 * Builds the emulated PC's settings from NAME=value strings, checking each value before it is
 * stored. Drives are read first, because the program's home may only take its letter if they left
 * it free; path, clock, memory, printers and video follow. The read helpers return an empty string
 * for success or one line of error text, and the first error ends the reading, leaving the
 * settings filled only up to that point. Values quoted in errors pass through shown, and host
 * directories through absolutePath.
 */
#include "shell/platform/machine_settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "shell/platform/program_home.h"

namespace snt {

namespace {

// Strips spaces and tabs only; other white space such as a newline stays and is left to the
// caller's checks.
std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Keeps empty parts, so n separators give n + 1 parts: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty part. Callers skip the empties themselves.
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
    // realpath fails when a part of the path does not exist, as with the directory of an absent
    // removable drive. The path is then only tidied as text: "/mnt//a/./b" becomes "/mnt/a/b".
    if (realpath(full.c_str(), resolved) != nullptr) return resolved;
    std::string clean;
    for (const std::string& part : splitOn(full, '/')) {
        if (part.empty() || part == ".") continue;
        clean += "/" + part;
    }
    // The root directory leaves no components at all, so it is put back as "/".
    return clean.empty() ? "/" : clean;
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one or is a C1 control (which
// some terminals take as the start of an escape sequence).
std::size_t printableUtf8(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // C0, C1 and F5 to FF never begin valid UTF-8, so they give 0, as does a stray continuation
    // byte.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
    return length;
}

// A setting's value as a message shows it: on one line, control characters written as \xNN
// (\n, \t), so that what the value holds never reaches the terminal as escape sequences, and
// a long value cut to its first 60 characters.
std::string shown(const std::string& value) {
    constexpr std::size_t limit = 60;
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
        // The limit counts bytes of output and is tested between characters, so neither an escape
        // nor a UTF-8 sequence is cut in half. An output of 59 bytes can therefore still grow to
        // 63 before the dots.
        if (out.size() >= limit) return out + "...";
        const auto c = static_cast<unsigned char>(value[at]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(value[at++]);
        } else if (std::size_t length = c >= 0x80 ? printableUtf8(value, at) : 0) {
            out.append(value, at, length);
            at += length;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            // Byte 1B is written as \x1B. A byte of malformed UTF-8 also lands here and is escaped
            // alone, after which reading resumes at the next byte.
            out += c == '\n'   ? std::string("\\n")
                   : c == '\t' ? std::string("\\t")
                               : std::string{'\\', 'x', digits[c >> 4], digits[c & 15]};
            ++at;
        }
    }
    return out;
}

// Any failure of stat leaves exists false, so the caller can tell a path that is not there from
// one that is something other than a directory.
bool isDirectory(const std::string& path, bool& exists) {
    struct stat st {};
    exists = ::stat(path.c_str(), &st) == 0;
    return exists && S_ISDIR(st.st_mode);
}

// Reads entries such as "C=/data;A=disk:removable". Entries before a bad one are already stored in
// out when the error is returned.
std::string readDrives(const std::string& value, const std::string& cwd, MachineSettings& out) {
    for (std::string entry : splitOn(value, ';')) {
        entry = trimmed(entry);
        // Lets a trailing or doubled ";" pass. A value of just ";" maps nothing here, and the
        // caller does not fall back to its default drives.
        if (entry.empty()) continue;
        if (entry.size() < 2 || entry[1] != '=' ||
            !std::isalpha(static_cast<unsigned char>(entry[0])))
            return "SNT_DRIVES: \"" + shown(entry) + "\" is not LETTER=DIRECTORY[:TYPE]";
        // Either case of the letter gives the same index: "c" and "C" both give 2.
        int index = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
        std::string directory = entry.substr(2);
        DriveType type = DriveType::Fixed;
        // The type follows the last colon; a host directory may not end in ":word".
        std::size_t colon = directory.rfind(':');
        // Any colon makes the text after it a type, so "/srv/a:b" is refused, while
        // "/srv/a:b:fixed" gives the directory "/srv/a:b".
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
        // Tested after the type is cut off, so that "A=:removable" is caught too; absolutePath
        // would turn an empty directory into the current one.
        if (directory.empty())
            return "SNT_DRIVES: drive " + std::string(1, static_cast<char>('A' + index)) +
                   ": has no host directory";
        if (out.drives[index].mapped)
            return "SNT_DRIVES: drive " + std::string(1, static_cast<char>('A' + index)) +
                   ": is mapped twice";
        // The check below looks at the same absolute path that is stored, not at the text as
        // given.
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

// Takes exactly length digits, with no sign or blank. On failure value may hold the digits read so
// far, so callers must heed the result.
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
    // The length is tested first, which keeps the fixed positions after it inside the text.
    bool shapeOk = text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                   text[13] == ':' && readNumber(text, 0, 4, clock.year) &&
                   readNumber(text, 5, 2, clock.month) && readNumber(text, 8, 2, clock.day) &&
                   readNumber(text, 11, 2, clock.hour) && readNumber(text, 14, 2, clock.minute);
    // February is listed with 29 days and loses one outside leap years: 2024-02-29 passes, while
    // 2023-02-29 and 2100-02-29 do not.
    static constexpr int daysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (clock.year % 4 == 0 && clock.year % 100 != 0) || clock.year % 400 == 0;
    // The order counts: the month must be known to lie in 1 to 12 before it indexes the table.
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
    // Fifteen digits stay below 10^15, well within 64 bits. A longer text may wrap kib in the
    // loop, but it is already refused.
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

} // namespace

// The first match wins. The "=" must follow the name directly, so SNT_PATH does not match
// "SNT_PATH2=x"; "SNT_PATH=" is present with an empty value.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment,
                                            const std::string& name) {
    for (const std::string& variable : environment)
        if (variable.size() > name.size() && variable.compare(0, name.size(), name) == 0 &&
            variable[name.size()] == '=')
            return variable.substr(name.size() + 1);
    return std::nullopt;
}

MachineSettingsResult readMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory) {
    MachineSettingsResult result;
    MachineSettings& settings = result.settings;
    settings.hostEnvironment = environment;
    settings.hostCurrentDirectory = hostCurrentDirectory;

    std::optional<std::string> drives = environmentValue(environment, "SNT_DRIVES");
    // A blank value counts as unset, here as for the clock and the memory limit.
    if (drives && !trimmed(*drives).empty()) {
        result.error = readDrives(*drives, hostCurrentDirectory, settings);
        if (!result.error.empty()) return result;
    } else {
        settings.drives['C' - 'A'] =
            DriveMapping{true, absolutePath(hostCurrentDirectory, "/"), DriveType::Fixed};
        settings.drives['Z' - 'A'] = DriveMapping{true, "/", DriveType::Network};
    }
    // The program's home, a network drive (never scanned unless included), stays beside a set
    // SNT_DRIVES unless that maps Y: itself.
    std::string home = programHomeOf(environment);
    // Must come after the drives are settled, since a mapping made there keeps the letter.
    if (!home.empty() && !settings.drives[homeDrive].mapped) {
        settings.drives[homeDrive] =
            DriveMapping{true, absolutePath(home, "/"), DriveType::Network};
        // Set only along with the mapping, and holds the home as programHomeOf gave it, not the
        // resolved path.
        settings.programHome = home;
    }
    // An empty SNT_PATH is kept as an empty path, distinct from one that is not set.
    if (std::optional<std::string> path = environmentValue(environment, "SNT_PATH"))
        settings.dosPath = *path;
    if (std::optional<std::string> clock = environmentValue(environment, "SNT_CLOCK");
        clock && !trimmed(*clock).empty()) {
        result.error = readClock(*clock, settings);
        if (!result.error.empty()) return result;
    }
    if (std::optional<std::string> memory = environmentValue(environment, "SNT_MEMORY");
        memory && !trimmed(*memory).empty()) {
        result.error = readMemory(*memory, settings);
        if (!result.error.empty()) return result;
    }
    // Unset and empty mean the same for the printers; the text is kept untrimmed.
    settings.lpt1 = environmentValue(environment, "SNT_LPT1").value_or("");
    settings.lpt2 = environmentValue(environment, "SNT_LPT2").value_or("");
    settings.video = trimmed(environmentValue(environment, "SNT_VIDEO").value_or(""));
    // The names must match in lower case. This is the last check, so the result is returned either
    // way.
    if (!settings.video.empty() && settings.video != "color" && settings.video != "mono" &&
        settings.video != "vga")
        result.error = "SNT_VIDEO: \"" + shown(settings.video) + "\" is not color, mono or vga";
    return result;
}

} // namespace snt
