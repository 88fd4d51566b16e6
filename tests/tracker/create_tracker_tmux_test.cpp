// Create Tracker File on a real terminal: the real program in tmux, from the main menu through
// the dialog, the directory question, the scan and the list, to the file on disk.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

// A host file's modification time as DOS packs it (the pane runs with TZ=UTC).
void packedStamp(const std::string& path, std::uint16_t& time, std::uint16_t& date) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    std::tm parts{};
    ::gmtime_r(&st.st_mtime, &parts);
    // Hours sit in bits 11 to 15, minutes in 5 to 10 and halved seconds in the low five, so
    // 0:01:03 packs to 1 << 5 | 1 = 33, the same as 0:01:02.
    time = static_cast<std::uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
    // tm_year counts from 1900 and the packed year from 1980, in the top seven bits: 4 May 1993
    // gives 13 << 9 | 5 << 5 | 4 = 6820.
    date = static_cast<std::uint16_t>((parts.tm_year + 1900 - 1980) << 9 | (parts.tm_mon + 1) << 5 |
                                      parts.tm_mday);
}

// Builds one expected directory record: 80 bytes, blank where nothing is set, then CR LF. The
// number goes low byte first at 66. A total of nullopt leaves bytes 74 to 77 blank, as in a root's
// record, which is not the same as a total of 0, written as four zero bytes.
std::string directoryLine(const std::string& path, std::uint16_t number,
                          std::optional<std::uint32_t> total) {
    std::string line(80, ' ');
    line.replace(0, path.size(), path);
    line[66] = static_cast<char>(number & 0xFF);
    line[67] = static_cast<char>(number >> 8);
    if (total)
        for (int i = 0; i < 4; ++i)
            line[74 + i] = static_cast<char>(*total >> (8 * i));
    return line + "\r\n";
}

// Builds one expected file record of 24 bytes and CR LF. Time, date and size are read from the
// host file at the moment of the call, so the file must still be as the scan found it. Byte 23
// stays blank.
std::string fileLine(const test::TempTree& tree, const std::string& relative,
                     const std::string& name, std::uint16_t position, std::uint8_t attribute) {
    std::string line(24, ' ');
    line.replace(0, name.size(), name);
    line[12] = static_cast<char>(position & 0xFF);
    line[13] = static_cast<char>(position >> 8);
    line[14] = static_cast<char>(attribute);
    std::uint16_t time = 0, date = 0;
    packedStamp(tree.path(relative), time, date);
    const auto size = static_cast<std::uint32_t>(tree.readFile(relative).size());
    const std::uint32_t words[] = {time, date};
    // The time lands in bytes 15 and 16 and the date in 17 and 18, both low byte first.
    for (int i = 0; i < 2; ++i) {
        line[15 + 2 * i] = static_cast<char>(words[i] & 0xFF);
        line[16 + 2 * i] = static_cast<char>(words[i] >> 8);
    }
    for (int i = 0; i < 4; ++i)
        line[19 + i] = static_cast<char>(size >> (8 * i));
    return line + "\r\n";
}

TEST(CreateTrackerFileOnATerminal, MenuCScansTheDriveAndWritesItByteForByte) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::makeDirectories(tree, "c/DOS/UTIL");
    tree.makeDirectory("c/SNT"); // the configured scan directory, which start-up wants there
    tree.writeFile("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    tree.writeFile("c/DOS/EDIT.COM", std::string(413, 'E'));
    tree.writeFile("c/DOS/UTIL/X.TXT", "x");
    tree.setModified("c/AUTOEXEC.BAT", 736516800); // 4 May 1993, 12:00:00
    tree.setModified("c/DOS/EDIT.COM", 705283263); // 6 May 1992, 0:01:03: the odd second goes
    // Makes the attribute expected for EDIT.COM 21h, where the other two files have 20h.
    tree.makeReadOnly("c/DOS/EDIT.COM");
    tree.makeDirectory("home");
    // D: is the home directory and SNT_PATH points at it, so the program starts with these
    // settings. PC1 becomes the directory below C:\SNT that does not exist yet.
    tree.writeFile("home/SNT.CFG", test::configurationFile({"C:\\SNT", "D:\\", "PC1", "", "", "",
                                                            "Y", "59", "Y", "Y", "Y", "Y"}));
    test::TmuxPane pane;
    // D: is declared a network drive, which keeps it out of the scan. The script saves the exit
    // status for the last wait below, and the final sleep keeps the pane open after the program
    // ends.
    ASSERT_TRUE(pane.start(
        tree, "TZ=UTC SNT_CLOCK='1993-05-04 10:30' SNT_PATH='D:\\' "
              "SNT_DRIVES=" +
                  test::quoted("C=" + tree.path("c") + ";D=" + tree.path("home") + ":network") +
                  " '" SNT_PROGRAM "' 2>snt.err\n"
                  "echo $? > snt.status\nexec sleep 30\n"));
    ASSERT_TRUE(pane.shows("C -> Create Tracker File")) << pane.screen();
    ASSERT_TRUE(pane.typeKey("c"));
    ASSERT_TRUE(pane.typeKey("Enter"));
    ASSERT_TRUE(pane.shows("Create Tracker File")) << pane.screen();
    // The digits of the offered name are the date in SNT_CLOCK, 93-05-04.
    EXPECT_NE(pane.screen().find("D930504A .SNT"), std::string::npos) << pane.screen();
    EXPECT_NE(pane.screen().find("C:\\SNT"), std::string::npos);
    for (int field = 0; field < 3; ++field)
        ASSERT_TRUE(pane.typeKey("Enter")) << pane.screen();
    ASSERT_TRUE(pane.shows("C:\\SNT\\PC1\\")) << pane.screen();
    EXPECT_NE(pane.screen().find("does not exist"), std::string::npos) << pane.screen();
    // The answer creates PC1 before the scan starts, which is why the list below has it as a fifth
    // directory.
    ASSERT_TRUE(pane.typeKey("Y"));
    ASSERT_TRUE(pane.shows("Directories Scanned")) << pane.screen();
    const char* const listed[] = {"C:\\", "C:\\DOS\\", "C:\\DOS\\UTIL\\", "C:\\SNT\\",
                                  "C:\\SNT\\PC1\\"};
    // Trailing blanks are cut before comparing. On a blank row find_last_not_of gives npos, and
    // npos + 1 wraps to 0, so the text compared is empty.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(pane.row(3 + row).substr(0, pane.row(3 + row).find_last_not_of(' ') + 1),
                  listed[row]);
    ASSERT_TRUE(pane.typeKey("Escape"));
    ASSERT_TRUE(pane.shows("X -> Exit")) << pane.screen();
    ASSERT_TRUE(pane.typeKey("Escape"));
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    // The shell creates snt.status before echo fills it, so its existence is not enough and the
    // wait also asks for the content. Once that is there the program has ended and the tracker
    // file can be read.
    ASSERT_TRUE(test::eventually(
        [&] { return tree.exists("snt.status") && tree.readFile("snt.status") == "0\n"; }));

    // Breadth first the scan listed C:\, DOS, SNT, UTIL, PC1 and numbered them 2 to 6; the file
    // holds them in path order, with what each directory held itself.
    const std::string expected =
        directoryLine("C:\\", 2, std::nullopt) + directoryLine("C:\\DOS\\", 3, 413) +
        directoryLine("C:\\DOS\\UTIL\\", 5, 1) + directoryLine("C:\\SNT\\", 4, 0) +
        directoryLine("C:\\SNT\\PC1\\", 6, 0) + "\xFF\xFF" +
        fileLine(tree, "c/AUTOEXEC.BAT", "AUTOEXEC.BAT", 1, 0x20) +
        fileLine(tree, "c/DOS/EDIT.COM", "EDIT.COM", 2, 0x21) +
        fileLine(tree, "c/DOS/UTIL/X.TXT", "X.TXT", 3, 0x20);
    // File records carry the place of their directory in this order, not its number: X.TXT has 3
    // although UTIL is number 5. PC1's total is 0 and the tracker file has no record of itself,
    // because the scan was over before it was written.
    EXPECT_EQ(tree.readFile("c/SNT/PC1/D930504A.SNT"), expected);
    EXPECT_EQ(tree.list("c/SNT/PC1"), std::vector<std::string>{"D930504A.SNT"});
}

} // namespace
} // namespace snt
