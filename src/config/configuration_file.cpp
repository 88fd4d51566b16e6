#include "config/configuration_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/configuration_dialog.h"
#include "screen/bound_variable.h"
#include "screen/message_lines.h"
#include "screen/number_text.h"
#include "screen/orderly_stop.h"
#include "screen/screen_engine.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/pending_file.h"
#include "shell/platform/short_name.h"

namespace snt {

namespace {

// Normal, read-only, hidden, system and archive files; no directories, no volume label.
constexpr std::uint16_t fileSearchMask = 0x27;
// The buffer the file is read into, and the most that is read.
constexpr std::uint16_t readBufferParagraphs = 4000;
constexpr std::uint16_t readLimit = 57344;

constexpr std::string_view readErrorMessage =
    " Error! A Read Error Occurred in Configuration File.";

// The configuration dialog as a start runs it.
ConfigurationDialogContext dialogOf(const ConfigurationLoadContext& context) {
    return {context.dos, context.screen, context.messages, context.configuration};
}

std::string withBackslash(std::string_view directory) {
    std::string out(directory);
    if (out.empty() || out.back() != '\\') out.push_back('\\');
    return out;
}

bool fileExists(Dos& dos, const std::string& path) {
    return findOnce(dos, path, fileSearchMask).found();
}

// A search for everything in the directory: it exists when the search finds something or
// reports no more files (an empty root has no "." and ".."). Only a name that is not there (no
// such drive, directory or file on the way) means it does not exist; any other failure (access
// denied, a read fault the user cancelled) leaves a directory that cannot be read.
enum class DirectoryState : std::uint8_t { Usable, Missing, Unreadable };
DirectoryState directoryState(Dos& dos, const std::string& directoryWithBackslash) {
    const DosStatus status = findOnce(dos, directoryWithBackslash + "*.*", fileSearchMask).status;
    if (status.ok() || status.error == dos_error::noMoreFiles) return DirectoryState::Usable;
    const bool missing = status.error == dos_error::fileNotFound ||
                         status.error == dos_error::pathNotFound ||
                         status.error == dos_error::invalidDrive;
    return missing ? DirectoryState::Missing : DirectoryState::Unreadable;
}

bool holdsWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The value of PATH in the environment block: a variable named exactly PATH, upper case.
std::optional<std::string> pathVariable(const std::vector<std::uint8_t>& block) {
    constexpr std::string_view prefix = "PATH=";
    std::size_t at = 0;
    while (at < block.size() && block[at] != 0) {
        std::size_t end = at;
        while (end < block.size() && block[end] != 0)
            ++end;
        std::string_view variable(reinterpret_cast<const char*>(block.data()) + at, end - at);
        if (variable.substr(0, prefix.size()) == prefix)
            return std::string(variable.substr(prefix.size()));
        at = end + 1;
    }
    return std::nullopt;
}

// The text of a directory field up to its first space or zero byte.
std::string directoryText(const ConfigurationRecord& record, ConfigField field) {
    std::string_view text = record.text(field);
    return std::string(text.substr(0, text.find(' ')));
}

// A directory for a field of the record: the whole of it, or without the trailing backslash
// when only that does not fit. A directory that does not fit at all is left out (empty) rather
// than cut, which would name another directory.
std::string fittingDirectory(std::string directory, ConfigField field) {
    const std::size_t room = configFieldLength(field) - 1;
    if (directory.size() == room + 1 && directory.back() == '\\') directory.pop_back();
    return directory.size() <= room ? directory : std::string();
}

} // namespace

// --- the record ------------------------------------------------------------------------------

ConfigurationRecord::ConfigurationRecord() {
    setText(ConfigField::Detailed, "Y");
    setText(ConfigField::PageLength, "59");
    setText(ConfigField::Modified, "Y");
    setText(ConfigField::New, "Y");
    setText(ConfigField::Missing, "Y");
    setText(ConfigField::Attributes, "Y");
}

std::span<std::uint8_t> ConfigurationRecord::field(ConfigField f) {
    return std::span<std::uint8_t>(bytes_).subspan(configFieldOffset(f), configFieldLength(f));
}

std::span<const std::uint8_t> ConfigurationRecord::field(ConfigField f) const {
    return std::span<const std::uint8_t>(bytes_).subspan(configFieldOffset(f),
                                                         configFieldLength(f));
}

std::string_view ConfigurationRecord::text(ConfigField f) const {
    std::span<const std::uint8_t> bytes = field(f);
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::size_t>(end - bytes.begin())};
}

void ConfigurationRecord::setText(ConfigField f, std::string_view text) {
    std::span<std::uint8_t> bytes = field(f);
    text = text.substr(0, std::min(text.find('\0'), bytes.size() - 1));
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::copy(text.begin(), text.end(), bytes.begin());
}

void ConfigurationRecord::setBytes(std::span<const std::uint8_t, configRecordSize> bytes) {
    for (std::size_t f = 0; f < configFieldCount; ++f) {
        const auto which = static_cast<ConfigField>(f);
        std::span<const std::uint8_t> slice =
            bytes.subspan(configFieldOffset(which), configFieldLength(which));
        setText(which, std::string_view(reinterpret_cast<const char*>(slice.data()), slice.size()));
    }
}

// --- the dialog's fields -------------------------------------------------------------------

namespace {

constexpr std::size_t dialogOffset(ConfigField field) {
    // Each dialog field is one byte longer than its record field: the length byte.
    return configFieldOffset(field) + static_cast<std::size_t>(field);
}

} // namespace

std::span<std::uint8_t> ConfigurationDialogFields::field(ConfigField f) {
    return std::span<std::uint8_t>(bytes_).subspan(dialogOffset(f), configFieldLength(f) + 1u);
}

std::span<const std::uint8_t> ConfigurationDialogFields::field(ConfigField f) const {
    return std::span<const std::uint8_t>(bytes_).subspan(dialogOffset(f),
                                                         configFieldLength(f) + 1u);
}

std::span<std::uint8_t> ConfigurationDialogFields::characters(ConfigField f) {
    return field(f).first(configFieldLength(f) - 1u);
}

Configuration::Configuration(BoundVariables& variables) {
    constexpr BoundVariable bound[configFieldCount] = {
        BoundVariable::DialogScanDirectory, BoundVariable::DialogReportDirectory,
        BoundVariable::DialogPcName,        BoundVariable::DialogViewer,
        BoundVariable::DialogIncludeDrives, BoundVariable::DialogExcludeDrives,
        BoundVariable::DialogDetailed,      BoundVariable::DialogPageLength,
        BoundVariable::DialogModified,      BoundVariable::DialogNew,
        BoundVariable::DialogMissing,       BoundVariable::DialogAttributes};
    for (std::size_t f = 0; f < configFieldCount; ++f)
        variables.bind(bound[f], dialog.field(static_cast<ConfigField>(f)));
}

// --- finding files -------------------------------------------------------------------------

namespace {

// The directories of the DOS PATH, each with its backslash, in order.
std::vector<std::string> pathDirectories(const Dos& dos) {
    std::vector<std::string> directories;
    std::optional<std::string> path = pathVariable(dos.environmentBlock());
    if (!path) return directories;
    std::size_t start = 0;
    while (start <= path->size()) {
        std::size_t end = std::min(path->find(';', start), path->size());
        // An empty entry (";;", or a ";" at the end) names no directory.
        if (end > start)
            directories.push_back(
                withBackslash(std::string_view(*path).substr(start, end - start)));
        start = end + 1;
    }
    return directories;
}

} // namespace

std::optional<std::string> findOnPath(Dos& dos, std::string_view name) {
    if (holdsWildcard(name)) return std::nullopt;
    for (const std::string& directory : pathDirectories(dos))
        if (fileExists(dos, directory + std::string(name))) return directory;
    return std::nullopt;
}

std::string currentDirectoryText(const Dos& dos) {
    std::string text;
    text.push_back(static_cast<char>('A' + dos.currentDrive()));
    text += ":\\";
    DosResult<std::string> directory = dos.currentDirectory(0);
    if (directory.ok()) text += directory.value;
    return text;
}

std::optional<std::string> findInCurrentDirectory(Dos& dos, std::string_view name) {
    if (holdsWildcard(name)) return std::nullopt;
    std::string directory = withBackslash(currentDirectoryText(dos));
    if (fileExists(dos, directory + std::string(name))) return directory;
    return std::nullopt;
}

std::string programDirectory(Dos& dos) {
    if (std::optional<std::string> found = findOnPath(dos, programFileName)) return *found;
    return currentDirectoryText(dos);
}

// --- the configuration ---------------------------------------------------------------------

void setConfigurationDefaults(Dos& dos, Configuration& configuration) {
    ConfigurationRecord& record = configuration.record;
    const std::string directory = upperAscii(programDirectory(dos));
    record.setText(ConfigField::ScanDirectory,
                   fittingDirectory(directory, ConfigField::ScanDirectory));
    record.setText(ConfigField::ReportDirectory,
                   fittingDirectory(directory, ConfigField::ReportDirectory));
    for (std::string_view viewer : {"LIST.COM", "SNTLIST.COM"}) {
        if (findOnPath(dos, viewer) || findInCurrentDirectory(dos, viewer)) {
            record.setText(ConfigField::Viewer, viewer);
            return;
        }
    }
}

void applyConfigurationOptions(Configuration& configuration) {
    const ConfigurationRecord& record = configuration.record;
    ConfigurationOptions& options = configuration.options;
    auto on = [&](ConfigField field) -> std::uint8_t { return record.text(field) == "Y" ? 1 : 0; };
    options.detailedReport = on(ConfigField::Detailed);
    options.reportModified = on(ConfigField::Modified);
    options.reportNew = on(ConfigField::New);
    options.reportMissing = on(ConfigField::Missing);
    options.compareAttributes = on(ConfigField::Attributes);
    options.pageLength = parseDecimal16(record.text(ConfigField::PageLength));
}

DirectoryProblem checkConfigurationDirectories(Dos& dos, Configuration& configuration) {
    ConfigurationRecord& record = configuration.record;
    constexpr ConfigField fields[] = {ConfigField::ScanDirectory, ConfigField::ReportDirectory};
    for (int number = 1; number <= 2; ++number) {
        const ConfigField field = fields[number - 1];
        const std::string text = directoryText(record, field);
        const std::string directory = withBackslash(text);
        // The field takes the backslash before the look, whatever the look finds, and keeps it,
        // also in the file; a text that fills its field keeps no room for it and stays as it is
        // (paths are joined with a backslash where missing).
        if (directory.size() <= configFieldLength(field) - 1u) record.setText(field, directory);
        const DirectoryState state = directoryState(dos, directory);
        if (state != DirectoryState::Usable)
            return DirectoryProblem{number, state == DirectoryState::Unreadable};
    }
    return DirectoryProblem{};
}

std::string configurationSaveDirectory(Dos& dos) {
    std::optional<std::string> directory = findOnPath(dos, configFileName);
    if (!directory) directory = findOnPath(dos, programFileName);
    if (!directory) directory = currentDirectoryText(dos);
    return withBackslash(*directory);
}

// The record is written beside SNT.CFG under a name of its own and renamed into its place only
// once it is whole and on the disk, so that a save that fails (a full disk takes fewer bytes
// without an error) leaves the SNT.CFG there before as it was: a failed save never turns the next
// start into a first start. Two runs that save at once each write a file of their own.
ConfigurationSave saveConfiguration(Dos& dos, Configuration& configuration) {
    const std::string path = configurationSaveDirectory(dos) + std::string(configFileName);
    PendingFile pending(dos);
    if (pending.createUnique(path).carry()) return ConfigurationSave::Failed;
    std::span<const std::uint8_t, configRecordSize> bytes = configuration.record.bytes();
    DosResult<std::uint16_t> written =
        dos.writeFile(pending.handle(), bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    const bool complete = written.ok() && written.value == configRecordSize;
    if (!complete) return ConfigurationSave::Failed; // the pending file goes with it
    if (!pending.commit()) return ConfigurationSave::Failed;
    const DosStatus renamed = pending.giveName(path);
    if (renamed.error == dos_error::fileExists) return ConfigurationSave::NameClash;
    return renamed.ok() ? ConfigurationSave::Saved : ConfigurationSave::Failed;
}

std::string configurationInTheWay(Dos& dos) {
    const std::string path = configurationSaveDirectory(dos) + std::string(configFileName);
    DosResult<std::vector<HostEntry>> entries = dos.hostEntriesNamed(path);
    if (entries.carry()) return {};
    // The entry under the name itself; a name in another case is the clash told on its own.
    for (const HostEntry& entry : entries.value) {
        if (entry.hostName != configFileName) continue;
        switch (entry.kind) {
        case HostEntryKind::File:
        case HostEntryKind::LinkToFile:
            return entry.readOnly ? "SNT.CFG Is Read-Only." : "";
        case HostEntryKind::Directory:
        case HostEntryKind::LinkToDirectory:
            return "SNT.CFG Is A Directory.";
        case HostEntryKind::DanglingLink:
            return "SNT.CFG Links To Nothing.";
        case HostEntryKind::Other:
            return "SNT.CFG Is No File.";
        }
    }
    return {};
}

namespace {

// The notice for a directory that cannot be used, then the dialog on its field, until both can
// be used. Escape on that dialog is the user's way out: the loop would otherwise bring the notice
// and the dialog back for ever. False then.
bool askUntilDirectoriesCanBeUsed(const ConfigurationLoadContext& context) {
    while (DirectoryProblem problem =
               checkConfigurationDirectories(context.dos, context.configuration)) {
        context.screen.showScreen(problem.unreadable ? Screen::DirectoryUnreadable
                                                     : Screen::DirectoryMissing);
        if (runConfigurationDialog(dialogOf(context), static_cast<std::uint16_t>(problem.field)) ==
            ConfigurationDialogResult::Abandoned)
            return false;
    }
    return true;
}

} // namespace

std::optional<ConfigurationTwice> configurationFoundTwice(Dos& dos) {
    std::vector<std::string> directories = pathDirectories(dos);
    directories.push_back(withBackslash(currentDirectoryText(dos)));
    for (const std::string& directory : directories) {
        const std::string path = directory + std::string(configFileName);
        DosResult<std::vector<HostEntry>> entries = dos.hostEntriesNamed(path);
        if (entries.carry()) continue;
        ConfigurationTwice twice{directory, {}};
        for (const HostEntry& entry : entries.value)
            if (entry.kind == HostEntryKind::File || entry.kind == HostEntryKind::LinkToFile)
                twice.hostNames.push_back(entry.hostName);
        if (twice.hostNames.size() >= 2) {
            std::sort(twice.hostNames.begin(), twice.hostNames.end());
            return twice;
        }
        if (fileExists(dos, path)) break; // the one found: the directories after it do not count
    }
    return std::nullopt;
}

std::string configurationTwiceMessage(const ConfigurationTwice& twice) {
    // The message line holds 78 characters: the directory is named when it fits.
    std::string message =
        " Warning! " + twice.directory + " Holds SNT.CFG Twice, In Different Cases. Keep One.";
    if (message.size() > 78)
        message = " Warning! SNT.CFG Is There Twice, In Different Cases. Keep One.";
    return message;
}

std::string configurationTwiceLine(const ConfigurationTwice& twice) {
    std::string names;
    for (const std::string& name : twice.hostNames)
        names += (names.empty() ? "" : ", ") + name;
    return "SNT: " + twice.directory + " holds SNT.CFG twice, in names that differ only in case (" +
           names + "): keep one of them.";
}

namespace {

// Said at start: on standard error at once where no window has taken the terminal yet (no
// terminal at all, as under cron, or a quiet unattended scan), so that it stands before the text
// of a window that cannot wait; an unattended scan on a terminal says it once it has given the
// terminal back. The message line's words are for the first window (startMessage).
void tellConfigurationTwice(const ConfigurationLoadContext& context,
                            const ConfigurationTwice& twice, std::string& startMessage) {
    startMessage = configurationTwiceMessage(twice);
    std::string line = configurationTwiceLine(twice);
    if (context.bios.hasTerminal()) {
        if (context.unattendedScan) context.configuration.untoldWarning = std::move(line);
        return;
    }
    line += "\r\n";
    context.dos.writeFile(2, reinterpret_cast<const std::uint8_t*>(line.data()),
                          static_cast<std::uint16_t>(line.size()));
}

// The configuration dialog of a first start, with what the start has to say on its top row.
void runStartDialog(const ConfigurationLoadContext& context, std::string& startMessage) {
    MessageLines& lines = context.messages;
    if (startMessage.empty()) {
        runConfigurationDialog(dialogOf(context), 0);
        return;
    }
    lines.postMessage(startMessage);
    startMessage.clear();
    const std::string shown(lines.messageText());
    lines.showPendingMessage();
    runConfigurationDialog(dialogOf(context), 0);
    // Read; a message the dialog left waits for the next window.
    if (lines.messageText() == shown)
        lines.clearPendingMessage();
    else
        lines.hidePendingMessage();
}

bool readConfiguration(const ConfigurationLoadContext& context, std::string& startMessage) {
    Dos& dos = context.dos;
    Configuration& configuration = context.configuration;

    std::optional<std::string> directory = findOnPath(dos, configFileName);
    if (!directory) directory = findInCurrentDirectory(dos, configFileName);
    if (!directory) {
        setConfigurationDefaults(dos, configuration);
        runStartDialog(context, startMessage);
        applyConfigurationOptions(configuration);
        return true;
    }
    // A file is there: the defaults, which search the PATH (and may touch every drive on it),
    // are set only if it turns out not to be a configuration.
    DosResult<std::uint16_t> opened =
        dos.openFile(withBackslash(*directory) + std::string(configFileName), open_mode::readOnly);
    if (opened.carry()) {
        context.messages.postMessage(readErrorMessage);
        applyConfigurationOptions(configuration);
        return true;
    }
    const std::uint16_t handle = opened.value;

    DosResult<std::uint16_t> segment = dos.allocateMemory(readBufferParagraphs);
    if (segment.carry())
        orderlyStop(context.screen, context.dos, stop_notice::memoryError, exitNormal);
    std::uint8_t* buffer = dos.memoryAt(segment.value);
    DosResult<std::uint16_t> read = dos.readFile(handle, buffer, readLimit);
    bool goOn = true;
    if (read.ok()) {
        if (read.value != configRecordSize) {
            context.screen.showScreen(Screen::ConfigLengthWrong);
            setConfigurationDefaults(dos, configuration);
            runConfigurationDialog(dialogOf(context), 0);
        } else {
            configuration.record.setBytes(
                std::span<const std::uint8_t, configRecordSize>(buffer, configRecordSize));
            goOn = askUntilDirectoriesCanBeUsed(context);
        }
    }
    dos.freeMemory(segment.value);
    dos.closeFile(handle);
    applyConfigurationOptions(configuration);
    return goOn;
}

} // namespace

bool loadConfiguration(const ConfigurationLoadContext& context) {
    std::string startMessage;
    if (std::optional<ConfigurationTwice> twice = configurationFoundTwice(context.dos))
        tellConfigurationTwice(context, *twice, startMessage);
    const bool goOn = readConfiguration(context, startMessage);
    // Not shown yet: an interactive run shows it on its main menu, unless another message of the
    // start waits there.
    if (!startMessage.empty() && !context.unattendedScan && !context.messages.messagePending())
        context.messages.postMessage(startMessage);
    return goOn;
}

} // namespace snt
