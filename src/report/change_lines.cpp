#include "report/change_lines.h"

#include <optional>

#include "shell/platform/dos.h"
#include "shell/platform/host_text.h"
#include "tracker/directory_key.h"

namespace snt {

namespace {

constexpr std::string_view modifiedLabel = "Modified: ", newLabel = "New:      ",
                           missingLabel = "Missing:  ";

// A text up to its first space, as the report's lines take names and paths.
std::string_view word(std::string_view text) {
    return text.substr(0, std::min(text.find(' '), text.size()));
}

// The host path of a DOS directory path ending with "\".
std::optional<std::string> hostDirectory(Dos& dos, std::string_view directory) {
    // C:\ stands for the drive's root; a directory below it is looked up by its name.
    if (directory.size() > 3 && directory.back() == '\\') directory.remove_suffix(1);
    return dos.hostPathOf(directory);
}

// The directory above a DOS directory path ending with "\" (C:\A\B\ gives C:\A\); a root has none.
std::string parentOf(const std::string& directory) {
    if (directory.size() <= 3) return {};
    return directory.substr(0, directory.rfind('\\', directory.size() - 2) + 1);
}

// `directory`, or the nearest directory above it, that is there, by its host path.
std::optional<std::string> nearestDirectoryThere(Dos& dos, std::string directory) {
    for (; directory.size() >= 3; directory = parentOf(directory))
        if (std::optional<std::string> host = hostDirectory(dos, directory)) return host;
    return std::nullopt;
}

class ChangeNamer {
public:
    ChangeNamer(Dos& dos, const std::unordered_map<std::string, std::string>& deepPaths)
        : dos_(dos), deepPaths_(deepPaths) {}

    std::string line(const ListedChange& change, const std::string& directoryField) const {
        const std::string shown(word(directoryField)); // the path the report shows
        const std::string name(word(std::string_view(change.name.data(), change.name.size())));
        // The path to look up: the real one behind a key, when the scan met the directory.
        std::optional<std::string> real = shown;
        if (isDirectoryKey(directoryField)) {
            const auto found = deepPaths_.find(directoryField);
            real = found != deepPaths_.end() ? std::optional(found->second) : std::nullopt;
        }
        if (change.kind == ReportSectionKind::Missing)
            return std::string(missingLabel) + missing(shown + name, shown, real);
        const std::string_view label =
            change.kind == ReportSectionKind::Modified ? modifiedLabel : newLabel;
        if (real)
            if (std::optional<std::string> host = dos_.hostPathOf(*real + name))
                return std::string(label) + printableHostText(*host);
        return std::string(label) + printableDosText(shown + name) + " (not on the host now)";
    }

private:
    std::string missing(const std::string& dosPath, const std::string& shown,
                        const std::optional<std::string>& real) const {
        const std::string named = printableDosText(dosPath);
        if (real)
            if (std::optional<std::string> host = hostDirectory(dos_, *real))
                return named + " in " + printableHostText(*host);
        // The directory is gone too; of a key only the whole names of its first part lead on.
        const std::string above =
            real ? parentOf(*real)
                 : shown.substr(0, shown.rfind('\\', shown.find(directoryKeyMarker)) + 1);
        if (std::optional<std::string> host = nearestDirectoryThere(dos_, above))
            return named + " in a directory gone from " + printableHostText(*host);
        return named + " (its drive is not mapped now)";
    }

    Dos& dos_;
    const std::unordered_map<std::string, std::string>& deepPaths_;
};

} // namespace

std::string summaryLine(const DailyReportResult& report) {
    return "SNT: " + std::to_string(report.modified) + " modified, " +
           std::to_string(report.added) + " new, " + std::to_string(report.missing) + " missing; " +
           printableDosText(report.trackerDirectory + report.todayName) + " compared with " +
           printableDosText(report.olderName);
}

std::string noOlderFileLine(const DailyReportResult& report) {
    return "SNT: No tracker file before " + printableDosText(report.todayName) + " in " +
           printableDosText(report.trackerDirectory) + " to compare it with; no report written.";
}

std::vector<std::string>
changeLines(Dos& dos, const DailyReportResult& report,
            const std::unordered_map<std::string, std::string>& deepPaths) {
    const ChangeNamer namer(dos, deepPaths);
    std::vector<std::string> lines;
    lines.reserve(report.changes.size());
    for (const ListedChange& change : report.changes)
        lines.push_back(namer.line(change, report.directories[change.directory]));
    return lines;
}

} // namespace snt
