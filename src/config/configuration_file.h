#pragma once
// The configuration: one fixed-size record of twelve text fields, kept for the whole run and
// stored byte for byte as SNT.CFG, the options derived from it, and how the program finds the
// file, its own directory and the default viewer through the DOS PATH.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snt {

class Bios;
class BoundVariables;
class Dos;
class MessageLines;
class ScreenEngine;

// The record's fields, in record order.
enum class ConfigField : std::uint8_t {
    ScanDirectory,
    ReportDirectory,
    PcName,
    Viewer,
    IncludeDrives,
    ExcludeDrives,
    Detailed,
    PageLength,
    Modified,
    New,
    Missing,
    Attributes,
};

inline constexpr std::size_t configFieldCount = 12;
// Each field holds at most (length - 1) characters and a zero byte.
inline constexpr std::array<std::uint8_t, configFieldCount> configFieldLengths{
    36, 36, 9, 13, 36, 36, 2, 3, 2, 2, 2, 2};
inline constexpr std::size_t configRecordSize = 179;

constexpr std::size_t configFieldLength(ConfigField field) {
    return configFieldLengths[static_cast<std::size_t>(field)];
}
// Where a field starts in the record: the lengths of the fields before it.
constexpr std::size_t configFieldOffset(ConfigField field) {
    std::size_t offset = 0;
    for (std::size_t f = 0; f < static_cast<std::size_t>(field); ++f)
        offset += configFieldLengths[f];
    return offset;
}
constexpr std::size_t configLengthTotal() {
    std::size_t total = 0;
    for (std::uint8_t length : configFieldLengths)
        total += length;
    return total;
}
static_assert(configLengthTotal() == configRecordSize, "the field lengths make up the record");

// The 179 bytes of the configuration, field by field. Bytes after a field's zero byte are kept
// at zero, so that the file written is the same for the same texts.
class ConfigurationRecord {
public:
    // The values that need no search: no directories, no PC name, no viewer, no drive lists,
    // every report option on, 59 lines a page.
    ConfigurationRecord();

    // The field's text, up to its zero byte.
    std::string_view text(ConfigField field) const;
    // The text up to its first zero byte, cut to the field's room; the field ends with a zero.
    void setText(ConfigField field, std::string_view text);
    // The field's bytes, all of them.
    std::span<std::uint8_t> field(ConfigField field);
    std::span<const std::uint8_t> field(ConfigField field) const;

    std::span<const std::uint8_t, configRecordSize> bytes() const { return bytes_; }
    // Splits a file's 179 bytes into the fields: each takes its slice up to the first zero byte
    // (at most length - 1 characters) and ends it with a zero byte.
    void setBytes(std::span<const std::uint8_t, configRecordSize> bytes);

private:
    std::array<std::uint8_t, configRecordSize> bytes_{};
};

// The options the other commands read, set from the record by applyConfigurationOptions; all 0
// until then.
struct ConfigurationOptions {
    std::uint8_t detailedReport = 0;
    std::uint8_t reportModified = 0;
    std::uint8_t reportNew = 0;
    std::uint8_t reportMissing = 0;
    std::uint8_t compareAttributes = 0;
    std::uint16_t pageLength = 0;
};

// The dialog's own copies of the twelve fields, each a field text of (length - 1) characters, a
// terminator byte and the length byte, bound to the dialog's fields.
class ConfigurationDialogFields {
public:
    std::span<std::uint8_t> field(ConfigField field);
    std::span<const std::uint8_t> field(ConfigField field) const;
    // The characters the user sees, without terminator and length byte.
    std::span<std::uint8_t> characters(ConfigField field);

private:
    static constexpr std::size_t size = configRecordSize + configFieldCount;
    std::array<std::uint8_t, size> bytes_{};
};

// Everything the configuration keeps for the run.
struct Configuration {
    // Binds the dialog's fields.
    explicit Configuration(BoundVariables& variables);
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    ConfigurationRecord record;
    ConfigurationOptions options;
    ConfigurationDialogFields dialog;
    // Set whenever the dialog opens, never cleared: the Create Tracker File and Determine Drive
    // Changes dialogs then take their defaults from the record every time.
    std::uint8_t configurationOpened = 0;
    // A line about the file found at start that no one has read yet: an unattended scan on a
    // terminal writes it on standard error once it has given the terminal back.
    std::string untoldWarning;
};

inline constexpr std::string_view configFileName = "SNT.CFG";
inline constexpr std::string_view programFileName = "SNT.EXE";

// The directory of the DOS PATH in which the file is found, with a trailing backslash. A name
// holding a wildcard is never found (a search would take any file that matches).
// The searches use a transfer area of their own and leave none set.
std::optional<std::string> findOnPath(Dos& dos, std::string_view name);
// The same for the current directory of the current drive.
std::optional<std::string> findInCurrentDirectory(Dos& dos, std::string_view name);
// The current directory of the current drive: "E:\WORK", or "E:\" for the root.
std::string currentDirectoryText(const Dos& dos);
// Where SNT.EXE is found on the PATH; else the current directory.
std::string programDirectory(Dos& dos);

// What loading the configuration at a start touches: the dialog's parts, and the BIOS, whose
// terminal decides where a warning of the start is told.
struct ConfigurationLoadContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    MessageLines& messages;
    Configuration& configuration;
    // /SCAN was given: a warning of the start waits in untoldWarning for standard error, where a
    // terminal shows the run's windows, and the message line does not get it.
    bool unattendedScan = false;
};

// Finds SNT.CFG on the PATH or in the current directory and reads it; runs the dialog when there
// is none, when it is not a configuration, or until both directories can be used. Called at
// every start-up, interactive and unattended. False when the user left that last dialog with
// Escape: the program cannot go on without its directories and ends. A directory that holds
// SNT.CFG twice, in names that differ only in case, is told first (configurationFoundTwice).
bool loadConfiguration(const ConfigurationLoadContext& context);

// The first directory, in the order in which SNT.CFG is looked for, that holds it twice in names
// that differ only in case (SNT.CFG and snt.cfg): DOS sees at most one of them under that name.
// None when there is none before the directory where it is found.
struct ConfigurationTwice {
    std::string directory;              // with a trailing backslash
    std::vector<std::string> hostNames; // as the host has them
};
std::optional<ConfigurationTwice> configurationFoundTwice(Dos& dos);
// For the message line, and the line for standard error.
std::string configurationTwiceMessage(const ConfigurationTwice& twice);
std::string configurationTwiceLine(const ConfigurationTwice& twice);
// The directories from the program's directory and the first viewer found; the other fields
// keep their values.
void setConfigurationDefaults(Dos& dos, Configuration& configuration);
void applyConfigurationOptions(Configuration& configuration);
// The first of the two directory fields whose directory cannot be used, and why.
struct DirectoryProblem {
    int field = 0;           // 1 or 2; 0 when both directories can be used
    bool unreadable = false; // it may well exist, but cannot be read (no permission, a fault)
    explicit operator bool() const { return field != 0; }
};
// Each field looked at ends with a backslash (when it has room for one), found or not.
DirectoryProblem checkConfigurationDirectories(Dos& dos, Configuration& configuration);

enum class ConfigurationSave : std::uint8_t {
    Saved,
    Failed,    // the file could not be written in full; the SNT.CFG there before is whole
    NameClash, // two files of the directory are named SNT.CFG in different cases
};
// Where SNT.CFG is saved: where it is found on the PATH, else beside SNT.EXE on the PATH, else
// the current directory.
std::string configurationSaveDirectory(Dos& dos);
// Writes the record as SNT.CFG in that directory: under a name of its own first, put in the
// place of SNT.CFG once it is whole and on the disk.
ConfigurationSave saveConfiguration(Dos& dos, Configuration& configuration);
// What stands in the way of a save under SNT.CFG in that directory, in the message line's words
// ("SNT.CFG Is A Directory."), or nothing when nothing is known to be.
std::string configurationInTheWay(Dos& dos);

} // namespace snt
