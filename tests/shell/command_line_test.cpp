/*
 * Checks how readCommandLine turns the text after the program name into option flags, a keep count
 * and an outcome. One parameterised test runs a table of tails, each read into a fresh
 * CommandLine. The tests after it look at what the reading leaves in the buffers commandTail and
 * filesValueField, and at tails around the 127 characters that are kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/command_line.h"

namespace snt {
namespace {

struct TailCase {
    const char* tail;
    bool help, scan, quiet, files;
    int keepCount; // -1: the range notice is due
    // Has a default so that rows which leave it out expect /REPORT not to be found.
    bool report = false;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of TailCase;
// failures then name the tail.
void PrintTo(const TailCase& c, std::ostream* out) {
    *out << '"' << c.tail << '"';
}

class CommandLineTable : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandLineTable, ReadsOptionsAsDosDid) {
    const TailCase& c = GetParam();
    CommandLine line;
    CommandLineOutcome outcome = readCommandLine(line, c.tail);
    // A refused value changes the outcome only: the flags below are checked for these rows too, so
    // "/SCAN /FILES:365" must still give both scan and files.
    if (c.keepCount < 0) {
        EXPECT_EQ(outcome, CommandLineOutcome::FilesValueTooLarge) << c.tail;
    } else {
        EXPECT_EQ(outcome, CommandLineOutcome::Read) << c.tail;
        EXPECT_EQ(line.keepCount, c.keepCount) << c.tail;
    }
    EXPECT_EQ(line.given(optionHelp), c.help) << c.tail;
    EXPECT_EQ(line.given(optionScan), c.scan) << c.tail;
    EXPECT_EQ(line.given(optionQuiet), c.quiet) << c.tail;
    EXPECT_EQ(line.given(optionFiles), c.files) << c.tail;
    EXPECT_EQ(line.given(optionReport), c.report) << c.tail;
}

// Rows without /FILES: expect a keep count of 7, while /FILES: with no digits expects 0. The limit
// lies between 364, which is read, and 365, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandLineTable,
    ::testing::Values(
        TailCase{"", false, false, false, false, 7},
        TailCase{"/scan /quiet", false, true, true, false, 7},    // lower case
        TailCase{"  /SCAN /QUIET", false, true, true, false, 7},  // leading spaces skipped
        TailCase{"/SCAN/QUIET", false, true, false, false, 7},    // written together
        TailCase{"/SCAN  /QUIET", false, true, false, false, 7},  // two spaces end the search
        TailCase{"/QUIET /SCANNOW", false, true, true, false, 7}, // a word by its beginning
        TailCase{"JUNK /SCAN", false, true, false, false, 7},
        TailCase{"/SCAN /FILES:", false, true, false, true, 0}, // no digits
        TailCase{"/SCAN /FILES:1X2", false, true, false, true, 1},
        TailCase{"/FILES:12 /SCAN", false, true, false, true, 12},
        TailCase{"/SCAN /FILES:364", false, true, false, true, 364},
        TailCase{"/SCAN /FILES:365", false, true, false, true, -1},
        TailCase{"/FILES:365", false, false, false, true, -1}, // also without /SCAN
        TailCase{"/SCAN /FILES:70000", false, true, false, true, -1},
        TailCase{"/SCAN /FILES:65541", false, true, false, true, -1}, // no 16-bit wrap to 5
        TailCase{"/FILES:00000000000000000012", false, false, false, true, 12}, // past the field
        TailCase{"/FILES:123456789012345", false, false, false, true, -1},
        TailCase{"/? /SCAN", true, true, false, false, 7},
        TailCase{"/SCAN /?", true, true, false, false, 7},
        // /REPORT is matched after /FILES:, like the others: anywhere, by its beginning.
        TailCase{"/SCAN /QUIET /REPORT", false, true, true, false, 7, true},
        TailCase{"/report /files:3 /scan", false, true, false, true, 3, true},
        TailCase{"/SCAN /REPORTS", false, true, false, false, 7, true},
        TailCase{"/SCAN/REPORT", false, true, false, false, 7, false},
        TailCase{"/SCAN  /REPORT", false, true, false, false, 7, false},
        TailCase{"/SCAN /FILES:2/REPORT", false, true, false, true, 2, false}));

TEST(CommandLine, TailIsUpperCasedZeroEndedAndSpaceFilled) {
    CommandLine line;
    readCommandLine(line, "/scan x\ry");
    // Building the string from the pointer stops at the zero byte, so this checks the ending as
    // well as the text.
    EXPECT_EQ(std::string(line.commandTail.data()), "/SCAN X"); // stops at the carriage return
    // "/SCAN X" takes places 0 to 6 and the zero byte place 7, so the fill runs from 8 to 127.
    EXPECT_EQ(line.commandTail[8], ' ');
    EXPECT_EQ(line.commandTail[127], ' ');
}

TEST(CommandLine, FullLengthTailWithoutSpacesEndsTheSearch) {
    // 127 characters leave no fill spaces behind the zero byte; the search must still end.
    std::string tail(127, 'X');
    CommandLine line;
    EXPECT_EQ(readCommandLine(line, tail), CommandLineOutcome::Read);
    EXPECT_FALSE(line.given(optionScan));
    // 122 + 6 = 128 characters: the final N is cut off, and the "/SCA" that remains must not count
    // as /SCAN.
    std::string longer = std::string(122, 'X') + " /SCAN";
    CommandLine cut;
    readCommandLine(cut, longer); // the last characters fall beyond 127
    EXPECT_FALSE(cut.given(optionScan));
    // 121 + 6 = 127 characters, the longest tail that is kept whole.
    std::string atEnd = std::string(121, 'X') + " /SCAN";
    CommandLine fits;
    readCommandLine(fits, atEnd);
    EXPECT_TRUE(fits.given(optionScan));
}

TEST(CommandLine, FilesValueFieldHoldsDigitsAtTheirPositions) {
    CommandLine line;
    readCommandLine(line, "/FILES:1X2");
    // The X leaves a space at its place and the 2 stays at index 2; the value below is 1, so
    // digits after the gap do not count.
    EXPECT_EQ(std::string(line.filesValueField.data(), 11), "1 2        ");
    EXPECT_EQ(line.keepCount, 1);
}

} // namespace
} // namespace snt
