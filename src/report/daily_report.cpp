/*
 * Compares today's scan with the tracker file before it in two steps and keeps the outcome in one
 * result. openOlder() must come first: it finds the older file, loads its directories and holds
 * the file open. write() then lends that handle and the scan's tables to the shared comparison and
 * runs the report, whose callbacks count and store each change through listed(). Without an older
 * file that was opened and read, write() hands back the result with no report made. release()
 * undoes the lending, at the end of write() and again on destruction.
 */
#include "report/daily_report.h"

#include <algorithm>

#include "config/configuration_file.h"
#include "report/change_report.h"
#include "screen/number_text.h"
#include "tracker/previous_tracker.h"
#include "tracker/scan_state.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace snt {

namespace {

// A tracker file as the tracker file list shows it, and so as a pick in Determine Drive Changes
// hands it to the report.
TrackerStamp listStamp(const std::string& name, std::uint16_t date, std::uint16_t time) {
    // The blanks give both text functions room to write: they get a bare pointer and cannot grow
    // the string.
    TrackerStamp stamp{name, std::string(8, ' '), std::string(5, ' ')};
    packedDateText(date, stamp.date.data());
    packedTimeText(time, stamp.time.data());
    return stamp;
}

} // namespace

DailyReport::DailyReport(const DailyReportContext& context) : context_(context) {}

// Covers the case where openOlder() ran but write() was never reached.
DailyReport::~DailyReport() {
    release();
}

// May run more than once: a handle of 0 means none is held, so a second call closes nothing. The
// scan's tables are only let go, as they belong to the scan, while the directory table made in
// openOlder() is freed.
void DailyReport::release() {
    ChangeComparison& comparison = context_.report.comparison;
    if (olderHandle_ != 0) context_.dos.closeFile(olderHandle_);
    olderHandle_ = 0;
    comparison.trackerHandle = 0;
    comparison.trackerName.clear();
    comparison.directories = nullptr;
    comparison.files = nullptr;
    if (comparison.trackerDirectories.exists())
        context_.tables.freeTable(comparison.trackerDirectories);
}

void DailyReport::openOlder(const std::string& trackerDirectory, const std::string& todayName,
                            std::uint16_t date, std::uint16_t time) {
    // Filled in before the search, because the line that tells there is no older file needs both
    // names.
    result_.trackerDirectory = trackerDirectory;
    result_.todayName = todayName;
    today_ = listStamp(todayName, date, time);
    const std::optional<TrackerFileFound> older =
        previousTrackerFile(context_.dos, trackerDirectory, todayName, date, time);
    if (!older) {
        result_.end = DailyReportEnd::NoOlderFile;
        return;
    }
    result_.olderName = older->name;
    older_ = listStamp(older->name, older->date, older->time);
    // Opened now: the rotation that follows may delete it, and an open file is still read.
    RecordTable& directories = context_.report.comparison.trackerDirectories;
    context_.tables.createTable(directories);
    const TrackerDirectories read =
        readTrackerDirectories({context_.dos, context_.screen, context_.messages, context_.tables},
                               trackerDirectory + older->name, directories);
    // Kept whatever the read's outcome, so that release() can close a file that was opened but not
    // read whole.
    olderHandle_ = read.handle;
    olderDirectoryCount_ = read.count;
    olderOpened_ = read.result == TrackerRead::Read;
    result_.olderDamaged = read.result == TrackerRead::Damaged;
    // Written is set ahead of the writing itself; write() and its callbacks only replace it when
    // something goes wrong.
    result_.end = olderOpened_ ? DailyReportEnd::Written : DailyReportEnd::OlderUnread;
}

DailyReportResult& DailyReport::write() {
    if (!olderOpened_) {
        release();
        return result_;
    }
    const ConfigurationRecord& record = context_.configuration.record;
    // A directory that passed the configuration's check ends with "\".
    result_.reportPath =
        std::string(record.text(ConfigField::ReportDirectory)) + std::string(dailyReportName);

    ChangeComparison& comparison = context_.report.comparison;
    comparison.trackerName = result_.olderName;
    comparison.trackerHandle = olderHandle_;
    // With 100 directories the offset is 100 x 82 + 2 = 8202; the pass seeks to 8200 and checks
    // the two separator bytes there first.
    comparison.fileSectionOffset = fileSectionOffset(olderDirectoryCount_);
    comparison.directories = &context_.scan.directoryTable;
    comparison.files = &context_.scan.fileTable;
    comparison.compareAttributes = context_.configuration.options.compareAttributes;
    // The dialog's answer N: every file, not only the executables.
    comparison.executablesOnly = 0;

    ReportRequest request{result_.reportPath, older_, today_,
                          std::string(record.text(ConfigField::PcName))};
    request.listed = [this](ReportSectionKind kind, const FileEntry& named,
                            const DirectoryEntry& directory) { listed(kind, named, directory); };
    // Only damage and read errors count here. A pass ended by Escape is left to the stop signal's
    // test after the report.
    request.sectionEnded = [this](ReportSectionKind, PassEnd end) {
        if ((end == PassEnd::Damaged || end == PassEnd::ReadError) &&
            result_.end == DailyReportEnd::Written)
            result_.end = DailyReportEnd::Incomplete;
    };
    const ReportContext report{context_.dos,      context_.bios,   context_.screen,
                               context_.messages, context_.report, context_.configuration.options,
                               context_.stop};
    if (!writeReport(report, request)) {
        // This and Stopped both replace an Incomplete noted by a section.
        result_.end = DailyReportEnd::NotCreated;
    } else if (context_.stop.seen()) {
        result_.end = DailyReportEnd::Stopped;
    }
    // The result holds its own copies of names and changes, so it stays valid after this.
    release();
    return result_;
}

// Counter and list grow together, so the three counts add up to the number of stored changes.
void DailyReport::listed(ReportSectionKind kind, const FileEntry& named,
                         const DirectoryEntry& directory) {
    switch (kind) {
    case ReportSectionKind::Modified:
        ++result_.modified;
        break;
    case ReportSectionKind::New:
        ++result_.added;
        break;
    case ReportSectionKind::Missing:
        ++result_.missing;
        break;
    }
    ListedChange change;
    change.kind = kind;
    // The copy has no bound of its own: the name must fit the 12 characters of the array.
    std::ranges::copy(named.name(), change.name.begin());
    // Each directory kept once: a report of a million changes names at most 131,070 of them.
    const std::string path(directory.path());
    const auto [place, added] =
        directoryIndex_.try_emplace(path, static_cast<std::uint32_t>(result_.directories.size()));
    if (added) result_.directories.push_back(path);
    change.directory = place->second;
    result_.changes.push_back(change);
}

} // namespace snt
