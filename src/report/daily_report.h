#pragma once
// The daily report of the unattended scan (/SCAN /REPORT): today's tracker file compared with the
// tracker file before it (tracker/previous_tracker.h), exactly as Determine Drive Changes compares
// two tracker files (the same report options, the same bytes), the report written to the
// configured report directory as HARDDRIV.RPT, and the changes it lists kept for the lines that
// tell them on standard output (report/change_lines.h).
//
// The steps follow today's file: once it is written whole under its temporary name, the file
// before it is found and opened (before the rotation, which may delete it: with /FILES:1 every
// old file goes, and the report still tells what changed since the last one); once today's file
// has its name, the report is written from the scan's tables, which hold what today's file holds.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/report_file.h"
#include "report/report_lines.h"

namespace snt {

class Bios;
class Dos;
class MessageLines;
class RecordTables;
class ScreenEngine;
class StopSignal;
struct ChangeReport;
struct Configuration;
struct ScanState;

inline constexpr std::string_view dailyReportName = "HARDDRIV.RPT";

// One change the report lists: its section, the file's name and the directory its line shows.
struct ListedChange {
    ReportSectionKind kind = ReportSectionKind::Modified;
    std::array<char, 12> name{}; // as the FileEntry holds it, padded with spaces
    std::uint32_t directory = 0; // an index into DailyReportResult::directories
};

enum class DailyReportEnd : std::uint8_t {
    Written,     // the report is whole: it lists every change there is
    NoOlderFile, // the tracker directory holds no file before today's: no report
    OlderUnread, // the file before today's could not be opened or its directories read
    NotCreated,  // the report file could not be made or take its name
    Stopped,     // Escape during the report: it lists only the changes before it
    Incomplete,  // a section stopped at damage or a read error in the older file
};

struct DailyReportResult {
    DailyReportEnd end = DailyReportEnd::NoOlderFile;
    std::string reportPath; // C:\RPT\HARDDRIV.RPT
    std::string trackerDirectory;
    std::string olderName;     // D930503.SNT, when there is one
    std::string todayName;     // D930504.SNT
    bool olderDamaged = false; // OlderUnread because of damage, not a failed open or read
    std::uint32_t modified = 0, added = 0, missing = 0;
    std::vector<ListedChange> changes;
    // The directory paths the changes name (60 characters each, as the report's lines take
    // them), each once.
    std::vector<std::string> directories;

    bool listsChanges() const { return modified + added + missing > 0; }
    bool whole() const { return end == DailyReportEnd::Written; }
};

// What the daily report touches: what writing a report does, the record tables for the older
// file's directories, the configuration (the report directory, the PC name, the report options)
// and the scan, whose tables are the newer side; and the unattended scan's stop signal, which
// has not seen Escape when the report is written.
struct DailyReportContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    const Configuration& configuration;
    ChangeReport& report;
    ScanState& scan;
    StopSignal& stop;
};

class DailyReport {
public:
    explicit DailyReport(const DailyReportContext& context);
    ~DailyReport(); // closes the older file and frees its directory table
    DailyReport(const DailyReport&) = delete;
    DailyReport& operator=(const DailyReport&) = delete;

    // Once today's file (`todayName` in `trackerDirectory`, stamped `date` and `time`) is written
    // whole and before anything is deleted: finds the file before it and reads its directories.
    void openOlder(const std::string& trackerDirectory, const std::string& todayName,
                   std::uint16_t date, std::uint16_t time);
    // Once today's file has its name: the report from the scan's tables.
    DailyReportResult& write();
    const DailyReportResult& result() const { return result_; }

private:
    void listed(ReportSectionKind kind, const FileEntry& named, const DirectoryEntry& directory);
    void release();

    DailyReportContext context_;
    DailyReportResult result_;
    TrackerStamp older_, today_;
    std::uint16_t olderHandle_ = 0;
    std::uint32_t olderDirectoryCount_ = 0;
    bool olderOpened_ = false;
    std::unordered_map<std::string, std::uint32_t> directoryIndex_;
};

} // namespace snt
