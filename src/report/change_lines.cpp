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
    ChangeNamer(Dos& dos, const std::vector<std::string>& directories,
                const std::unordered_map<std::string, std::string>& deepPaths)
        : dos_(dos), directories_(directories), deepPaths_(deepPaths), places_(directories.size()) {
    }

    std::string line(const ListedChange& change) {
        Place& place = placeOf(change.directory);
        const std::string name(word(std::string_view(change.name.data(), change.name.size())));
        if (change.kind == ReportSectionKind::Missing)
            return std::string(missingLabel) + printableDosText(place.shown + name) +
                   missingWhere(place);
        const std::string_view label =
            change.kind == ReportSectionKind::Modified ? modifiedLabel : newLabel;
        if (place.real)
            if (std::optional<std::string> host = dos_.hostPathOf(*place.real + name))
                return std::string(label) + printableHostText(*host);
        return std::string(label) + printableDosText(place.shown + name) + " (not on the host now)";
    }

private:
    // A directory of the report, looked up once however many of its files changed.
    struct Place {
        std::string shown;                // the path the report shows
        std::optional<std::string> real;  // the one to look up: the real one behind a key
        std::optional<std::string> where; // where its missing files were, as a line says it
    };

    Place& placeOf(std::uint32_t index) {
        std::optional<Place>& place = places_[index];
        if (!place) {
            const std::string& field = directories_[index];
            place = Place{std::string(word(field)), std::string(word(field)), std::nullopt};
            // A key stands for the real path only when the scan met the directory.
            if (isDirectoryKey(field)) {
                const auto found = deepPaths_.find(field);
                place->real =
                    found != deepPaths_.end() ? std::optional(found->second) : std::nullopt;
            }
        }
        return *place;
    }

    const std::string& missingWhere(Place& place) {
        if (!place.where) place.where = whereMissing(place.shown, place.real);
        return *place.where;
    }

    std::string whereMissing(const std::string& shown, const std::optional<std::string>& real) {
        if (real)
            if (std::optional<std::string> host = hostDirectory(dos_, *real))
                return " in " + printableHostText(*host);
        // The directory is gone too; of a key only the whole names of its first part lead on.
        const std::string above =
            real ? parentOf(*real)
                 : shown.substr(0, shown.rfind('\\', shown.find(directoryKeyMarker)) + 1);
        if (std::optional<std::string> host = nearestDirectoryThere(dos_, above))
            return " in a directory gone from " + printableHostText(*host);
        return " (its drive is not mapped now)";
    }

    Dos& dos_;
    const std::vector<std::string>& directories_;
    const std::unordered_map<std::string, std::string>& deepPaths_;
    std::vector<std::optional<Place>> places_;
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
    ChangeNamer namer(dos, report.directories, deepPaths);
    std::vector<std::string> lines;
    lines.reserve(report.changes.size());
    for (const ListedChange& change : report.changes)
        lines.push_back(namer.line(change));
    return lines;
}

} // namespace snt
