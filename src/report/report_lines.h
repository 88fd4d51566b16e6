#pragma once
// The lines of a report file: 80 characters each (the file adds CR LF), columns counted from 0.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tracker/tracker_entry.h"

namespace snt {

inline constexpr std::size_t reportLineWidth = 80;
using ReportLine = std::array<char, reportLineWidth>;

enum class ReportSectionKind : std::uint8_t { Modified, New, Missing };

struct ReportSection {
    ReportSectionKind kind;
    std::string_view progressLabel;  // in the progress window
    std::string_view title;          // the section title line, 34 characters
    std::string_view separatorLabel; // in the separator line of a detailed report, 11 characters
    std::uint16_t detailedLines;     // lines an entry takes in a detailed report
};

// The three sections, in the order the report writes them.
inline constexpr std::array<ReportSection, 3> reportSections{{
    {ReportSectionKind::Modified, "Modified Files ",
     " =======> Modified Files <======= ", " Modified: ", 4},
    {ReportSectionKind::New, "New Files      ",
     " =======> New Files <============ ", " New File: ", 3},
    {ReportSectionKind::Missing, "Missing Files  ",
     " =======> Missing Files <======== ", "  Missing: ", 3},
}};

// The line a section ends with when its pass stopped at damage or a read error in a tracker
// file: what is above it is sound, what would have come after it is not in the report.
inline constexpr std::string_view damagedSectionLine =
    " *** The tracker file is damaged here: this section is incomplete. ***";
inline constexpr std::string_view unreadSectionLine =
    " *** The tracker file could not be read here: this section is incomplete. ***";

inline constexpr std::string_view currentLabel = "Current:";
inline constexpr std::string_view wasLabel = "    Was:";

// A line of spaces with the text from `column` on (cut at the line's end).
ReportLine textLine(std::string_view text, std::size_t column = 0);
// "-" in column 27, the page number as four digits in 29-32, "-" in 34.
ReportLine pageLine(std::uint16_t page);
ReportLine ruleLine();
// The "As Of" line: the report's date (MM/DD/YY) and time (HH:MM), the PC name, and the tracker
// file's date and time. Texts too short leave spaces.
ReportLine asOfLine(std::string_view asOfDate, std::string_view asOfTime, std::string_view pcName,
                    std::string_view trackerDate, std::string_view trackerTime);
// A rule with the section's label in columns 2-12.
ReportLine separatorLine(std::string_view label);
// The name in columns 13-24, the directory's path from column 28 up to its first space.
ReportLine nameLine(const FileEntry& nameFrom, const DirectoryEntry& directory);
// The label in 26-33, the date as YY/MM/DD in 37-44, the time as HH:MM in 47-51, the attributes
// ASHR in 54-57 and the size ending in column 69.
ReportLine detailLine(std::string_view label, const FileEntry& entry);

// The size as the detail line shows it: with commas between groups of three digits; a size of
// ten digits has no room for its commas before column 59 (the attributes end in 57) and is shown
// without them, whole.
std::string sizeText(std::uint32_t size);
// A date text YY/MM/DD as MM/DD/YY.
std::string monthDayYear(std::string_view yearMonthDay);

} // namespace snt
