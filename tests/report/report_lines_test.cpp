/*
 * Checks the functions that lay out single report lines, column by column and without starting a
 * program. Entries made by the fixture go in, and the fixed 80-character result is turned into a
 * string and compared in slices. The line ends are not part of these lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/report_fixture.h"
#include "report/report_lines.h"

namespace snt {
namespace {

using test::dosDate;
using test::dosTime;

std::string text(const ReportLine& line) {
    return std::string(line.begin(), line.end());
}

TEST(ReportLines, DetailLineColumns) {
    struct Case {
        std::uint8_t attribute;
        std::uint32_t size;
        const char* attributes;  // columns 54-57
        const char* sizeColumns; // columns 58-69
    };
    // The attribute bits are 0x20 for A, 0x04 for S, 0x02 for H and 0x01 for R, so 0x27 shows all
    // four. A clear bit leaves a space, which keeps the letters in their columns. The size has 12
    // columns: 999,999,999 takes 11, while ten digits with three commas would need 13.
    for (Case c : {Case{0x03, 0, "  HR", "           0"},
                   {0x20, 1'234'567, "A   ", "   1,234,567"},
                   {0x27, 999'999'999, "ASHR", " 999,999,999"},
                   // Ten digits have no room for their commas: shown whole, without them.
                   {0x04, 1'000'000'000, " S  ", "  1000000000"},
                   {0x21, 4'294'967'295, "A  R", "  4294967295"}}) {
        SCOPED_TRACE(c.size);
        FileEntry entry = test::makeFileEntry(
            {"X.TXT", 1, c.attribute, dosTime(9, 5, 58), dosDate(1993, 5, 4), c.size});
        std::string line = text(detailLine(wasLabel, entry));
        EXPECT_EQ(line.substr(0, 54), std::string(26, ' ') + "    Was:   93/05/04  09:05  ");
        EXPECT_EQ(line.substr(54, 4), c.attributes);
        EXPECT_EQ(line.substr(58, 12), c.sizeColumns);
        EXPECT_EQ(line.substr(70), std::string(10, ' '));
    }
}

TEST(ReportLines, YearsPastTheCenturyShowTheirLastTwoDigits) {
    // 2107 is the last year a DOS date can hold, 1980 + 127, and 2107 modulo 100 gives 07.
    FileEntry entry =
        test::makeFileEntry({"X.TXT", 1, 0x20, dosTime(23, 59), dosDate(2107, 12, 31), 5});
    EXPECT_EQ(text(detailLine(currentLabel, entry)).substr(26, 26), "Current:   07/12/31  23:59");
}

TEST(ReportLines, NameLinePathEndsAtItsFirstSpaceOrTheLineEnd) {
    FileEntry entry = test::makeFileEntry({"COMMAND.COM", 1});
    EXPECT_EQ(text(nameLine(entry, test::makeDirectoryEntry("C:\\DOS\\"))),
              std::string(13, ' ') + "COMMAND.COM    C:\\DOS\\" + std::string(45, ' '));
    // This path has 3 + 56 + 1 = 60 characters, but from column 28 only 52 are left, so its last 8
    // are cut, the closing backslash among them.
    std::string deep = "C:\\" + std::string(56, 'D') + "\\";
    std::string line = text(nameLine(entry, test::makeDirectoryEntry(deep)));
    EXPECT_EQ(line.substr(28), deep.substr(0, 52));
}

TEST(ReportLines, PageRuleAndAsOfLines) {
    // The number is filled with zeros to four digits, and the line with spaces to its full width.
    EXPECT_EQ(text(pageLine(2)), std::string(27, ' ') + "- 0002 -" + std::string(45, ' '));
    EXPECT_EQ(text(separatorLine(" New File: ")), "-- New File: " + std::string(67, '-'));
    EXPECT_EQ(text(asOfLine("05/04/93", "09:05", "PC1", monthDayYear("93/05/03"), "08:00")),
              " As Of: 05/04/93 at 09:05    PC1               Tracker Date: 05/03/93 at 08:00  ");
    // Short texts leave spaces and cut nothing else.
    EXPECT_EQ(text(asOfLine("", "", "LONGPCNAME", "", "")),
              " As Of:          at          LONGPCNA          Tracker Date:          at        ");
}

} // namespace
} // namespace snt
