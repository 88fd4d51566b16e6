#pragma once
// The report file: one comparison of a tracker file with the newer state as paged text of
// 80-character lines, up to three sections (modified, new, missing), each one pass of the
// comparison, with a progress window while it is written.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "report/change_comparison.h"
#include "report/report_lines.h"
#include "tracker/tracker_entry.h"

namespace snt {

class Bios;
class BoundVariables;
class Dos;
class MessageLines;
class ScreenEngine;
class StopSignal;
struct ChangeReport;
struct ConfigurationOptions;

// A tracker file as its list line shows it.
struct TrackerStamp {
    std::string name; // "D930504A.SNT"; blank (empty, or a space first) for none
    std::string date; // YY/MM/DD
    std::string time; // HH:MM
};

// What the Determine Drive Changes command hands the report, beside the prepared comparison
// (ReportContext::report) and the configuration's report options.
struct ReportRequest {
    std::string reportPath;
    TrackerStamp chosen; // the older tracker file
    // The newer side in a comparison of two tracker files: its date and time stand on the
    // "As Of" line. A blank name means the newer side is a drive scan, and the report is dated
    // by the clock.
    TrackerStamp second;
    std::string pcName;
    // Told of every entry the report lists, in the report's order, with the entry its name line
    // names and the directory it shows: for a caller that lists the changes elsewhere too.
    std::function<void(ReportSectionKind, const FileEntry& named, const DirectoryEntry& directory)>
        listed = {};
    // Told how each section's pass of the comparison ended.
    std::function<void(ReportSectionKind, PassEnd)> sectionEnded = {};
};

// The variables of the report progress window, each a field text (characters, terminator,
// length byte); the entry count is a number field (its 16-bit value first).
struct ReportProgressFields {
    explicit ReportProgressFields(BoundVariables& variables);
    ReportProgressFields(const ReportProgressFields&) = delete;
    ReportProgressFields& operator=(const ReportProgressFields&) = delete;

    std::array<std::uint8_t, 19 + 2> sectionLabel{};
    std::array<std::uint8_t, 2 + 6 + 2> entryCount{};
    std::array<std::uint8_t, 14 + 2> trackerName{};
    std::array<std::uint8_t, 14 + 2> sourceName{};
};

inline constexpr std::string_view reportNotCreatedMessage =
    " Error! Can't create report file. Try a different report drive.";
// The output buffer: 1,100 paragraphs, written out once it holds 16,000 bytes or more.
inline constexpr std::uint16_t reportBufferParagraphs = 1100;
inline constexpr std::uint16_t reportFlushThreshold = 16000;

// What writing the report touches: DOS for the file, the BIOS for the title row, the screen for
// the progress window, the message line, the comparison prepared and the progress window's
// fields, the configuration's report options, and the stop signal of the command that writes it.
struct ReportContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    MessageLines& messages;
    ChangeReport& report;
    const ConfigurationOptions& options;
    StopSignal& stop;
};

// Writes every section whose option is set into the report file, which takes its name only once
// it is whole and on the disk, replacing a report of that name. False when it cannot be created
// or cannot take the name (its message then waits for the message line). A refused buffer ends
// the program, and so does a failed or short write (notice 00331, code 8), leaving the report
// there before as it was. Escape during a section (`stop` is checked at every entry written) ends
// its pass; later sections still get their headers, and the report is put in place as usual; the
// stop signal tells the caller. A pass stopped by a damaged or unreadable tracker file ends its
// section with a line that says so.
bool writeReport(const ReportContext& context, const ReportRequest& request);

} // namespace snt
