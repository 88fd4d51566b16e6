#pragma once
// The settings file: the emulated PC's settings written down once, so that a run from a
// terminal, from cron and from a systemd timer meet the same PC. It is
// $XDG_CONFIG_HOME/snt/snt.conf, or ~/.config/snt/snt.conf when XDG_CONFIG_HOME is unset, empty
// or relative (the XDG rules ignore a relative one). The program reads it at every start and
// never writes it.
//
// Its lines are those of a systemd EnvironmentFile, so that a unit may read the same file: on
// every file this reader takes, systemd reads the same values. What it cannot take in that way
// stops the program, naming the file and the line:
//   - A blank line, and a line whose first character other than a space or tab is "#", is
//     ignored. There are no comments after a value: "#" there belongs to the value.
//   - Every other line is NAME=value, NAME one of the settings of the table below (exactly, in
//     upper case), each at most once. Spaces and tabs around the name, after the "=" and at the
//     end of the line are dropped, and so is a CR before the line end.
//   - A value as it stands ("C=/home/me;D=/srv/data:network") is taken as it is: quotes inside
//     it are the value's own (|lp -d "Office 2"). A backslash in it must be doubled ("\\" is
//     one backslash; systemd drops a single one), so a DOS path is best written in quotes.
//   - 'value': everything between the single quotes, backslashes too ('Y:\;C:\BIN').
//   - "value": between the double quotes, \" \\ \` and \$ stand for the second character; any
//     other backslash is kept with what follows ("Y:\;C:\BIN" too).
//   - A quoted value ends on its own line, and nothing but spaces follows its closing quote.
//   - No control character but the tab, and UTF-8 text only (systemd refuses other bytes).
//   - A name that is not a setting, a line without "=", a single backslash outside quotes and
//     a quote that is not closed are lines it cannot use.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace snt {

// The settings of the emulated PC, each an environment variable and a name of the file.
enum class MachineSetting : std::size_t { Drives, Path, Lpt1, Lpt2, Video, Clock, Memory, Threads };
inline constexpr std::size_t machineSettingCount = 8;
inline constexpr std::array<std::string_view, machineSettingCount> machineSettingNames = {
    "SNT_DRIVES", "SNT_PATH",  "SNT_LPT1",   "SNT_LPT2",
    "SNT_VIDEO",  "SNT_CLOCK", "SNT_MEMORY", "SNT_THREADS"};

struct SettingsFileEntry {
    MachineSetting setting = MachineSetting::Drives;
    std::string value; // quotes and escapes undone
    int line = 0;      // counted from 1
};

struct SettingsFile {
    // Where the file is looked for; empty when neither XDG_CONFIG_HOME nor HOME names a place.
    std::string path;
    bool present = false;                   // it is there and was read
    std::vector<SettingsFileEntry> entries; // in the file's order, each setting once
};

struct SettingsFileResult {
    SettingsFile file;
    // "PATH:LINE: what is wrong", or "PATH: why it cannot be read"; empty when all is well.
    std::string error;
};

// $XDG_CONFIG_HOME/snt/snt.conf or $HOME/.config/snt/snt.conf; empty without either.
std::string settingsFilePathOf(const std::vector<std::string>& environment);

// Reads the file at `path` (none there is no error: every setting then has its default).
SettingsFileResult readSettingsFile(const std::string& path);
// The lines of a settings file read from `path`.
SettingsFileResult parseSettingsFile(const std::string& path, std::string_view text);

// A text as a message or listing shows it: on one line, each control character written as \xNN
// (\n, \t), and a byte that is not part of UTF-8 text too, so that nothing it holds reaches the
// terminal as an escape sequence; cut to its first `limit` characters, then "...".
std::string escapedText(std::string_view text, std::size_t limit = std::string_view::npos);

} // namespace snt
