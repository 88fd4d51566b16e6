/*
 * Builds the 80-character lines of a report as plain arrays, with no file access and no state kept
 * between calls. Each builder starts from a line filled with spaces or dashes, then writes its
 * fields over fixed columns. Texts go through a bounded copy, while the number, date and time
 * helpers write straight into the array at the column given.
 */
#include "report/report_lines.h"

#include <algorithm>

#include "screen/number_text.h"

namespace snt {

namespace {

void put(ReportLine& line, std::size_t column, std::string_view text) {
    // Without this test a column past the end would make the unsigned subtraction below wrap to a
    // huge count.
    if (column >= line.size()) return;
    std::size_t count = std::min(text.size(), line.size() - column);
    std::copy_n(text.begin(), count, line.begin() + static_cast<std::ptrdiff_t>(column));
}

// Exactly `width` characters of the text: cut, or filled up with spaces.
std::string fixed(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

} // namespace

ReportLine textLine(std::string_view text, std::size_t column) {
    ReportLine line;
    line.fill(' ');
    put(line, column, text);
    return line;
}

ReportLine pageLine(std::uint16_t page) {
    ReportLine line = textLine("");
    line[27] = '-';
    decimalDigits16(page, 4, line.data() + 29);
    line[34] = '-';
    return line;
}

ReportLine ruleLine() {
    ReportLine line;
    line.fill('-');
    return line;
}

ReportLine asOfLine(std::string_view asOfDate, std::string_view asOfTime, std::string_view pcName,
                    std::string_view trackerDate, std::string_view trackerTime) {
    ReportLine line = textLine(" As Of: 11/11/11 at 11:11                      "
                               "Tracker Date: 11/11/11 at 11:11    ");
    // Padding to full width matters here: a shorter text would leave some of the template's 1s
    // showing.
    put(line, 8, fixed(asOfDate, 8));
    put(line, 20, fixed(asOfTime, 5));
    put(line, 29, fixed(pcName, 8));
    put(line, 61, fixed(trackerDate, 8));
    put(line, 73, fixed(trackerTime, 5));
    return line;
}

ReportLine separatorLine(std::string_view label) {
    ReportLine line = ruleLine();
    put(line, 2, fixed(label, 11));
    return line;
}

ReportLine nameLine(const FileEntry& nameFrom, const DirectoryEntry& directory) {
    ReportLine line = textLine("");
    put(line, 13, nameFrom.name());
    std::string_view path = directory.path();
    // With no space in the path, find gives npos and the minimum falls back to the whole length.
    put(line, 28, path.substr(0, std::min(path.find(' '), path.size())));
    return line;
}

ReportLine detailLine(std::string_view label, const FileEntry& entry) {
    ReportLine line = textLine("");
    put(line, 26, fixed(label, 8));

    packedDateText(entry.date(), line.data() + 37);
    packedTimeText(entry.time(), line.data() + 47);

    const std::uint8_t attribute = entry.attribute();
    line[54] = (attribute & 0x20) ? 'A' : ' ';
    line[55] = (attribute & 0x04) ? 'S' : ' ';
    line[56] = (attribute & 0x02) ? 'H' : ' ';
    line[57] = (attribute & 0x01) ? 'R' : ' ';

    std::string size = sizeText(entry.size());
    // Right-aligned: "1,234" starts in column 65 and ends in 69.
    put(line, 70 - size.size(), size);
    return line;
}

std::string sizeText(std::uint32_t size) {
    std::string digits = std::to_string(size);
    // With commas, 4,294,967,295 takes 13 characters and would start in column 57, over the R
    // attribute.
    if (size >= 1'000'000'000u) return digits;
    return withThousandsCommas(digits);
}

std::string monthDayYear(std::string_view yearMonthDay) {
    // Padding to eight keeps substr from throwing on a short text; "93/05/04" becomes "05/04/93".
    std::string text = fixed(yearMonthDay, 8);
    return text.substr(3, 2) + "/" + text.substr(6, 2) + "/" + text.substr(0, 2);
}

} // namespace snt
