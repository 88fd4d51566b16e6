// A first start of the real program on a real terminal, in tmux, and the viewer built beside it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/configuration_file.h"
#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

// The + 1 keeps the slash, so /b/prog and SNTLIST.COM make /b/SNTLIST.COM. Without any slash, npos
// + 1 wraps to 0 and the bare name comes back.
std::string besideTheProgram(const std::string& name) {
    std::string program = SNT_PROGRAM;
    return program.substr(0, program.rfind('/') + 1) + name;
}

// The characters of one captured row from a column on, one per cell.
std::u32string cellsOf(const std::string& row) {
    std::u32string cells;
    for (std::size_t i = 0; i < row.size();) {
        const auto byte = static_cast<unsigned char>(row[i]);
        // The lead byte gives the length of the UTF-8 character, and the mask 0xFF >> (length + 1)
        // keeps its payload bits. For E2 95 90 the length is 3 and the mask 0x0F, so c goes 2,
        // 0x95, 0x2550. The size check in the inner loop stops a character cut off at the row's
        // end from being read past it.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < row.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        cells.push_back(c);
        i += length;
    }
    return cells;
}

// What a field of the dialog shows, without the blanks after it.
std::string shownField(const test::TmuxPane& pane, int row, std::size_t column, std::size_t width) {
    // Columns count cells, not bytes: a box-drawing character takes three bytes in UTF-8, so a
    // byte index would miss the field. A row shorter than the field just ends the loop early.
    std::u32string cells = cellsOf(pane.row(row));
    std::string shown;
    for (std::size_t i = column; i < column + width && i < cells.size(); ++i)
        shown.push_back(cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?');
    // For a field of blanks alone, npos + 1 is 0 and the result is empty, as fieldOf gives for a
    // field that begins with a zero byte.
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
}

TEST(ConfigurationOnATerminal, AFirstStartInAnEmptyDirectorySavesWhatTheDialogShowsInTheHome) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    tree.makeDirectory("WORK");
    test::TmuxPane pane;
    // The program's home (Y:) leads the DOS PATH and holds links to the program and its viewer,
    // so the dialog offers Y:\ and SNTLIST.COM, and the file goes there.
    ASSERT_TRUE(pane.start(tree, "cd WORK\nPATH=/usr/bin:/bin '" SNT_PROGRAM "' 2>../snt.err\n"
                                 "echo $? > ../snt.status\nexec sleep 30\n"));
    ASSERT_TRUE(pane.shows("Configure Zuzorezud")) << pane.screen();

    struct Field {
        ConfigField field;
        int row;
        std::size_t column, width;
    };
    // Rows and columns count from 0. The rows are those that dialogFieldAt in the fixture maps to
    // fields 1 to 12, in the same order.
    const Field fields[] = {
        {ConfigField::ScanDirectory, 3, 24, 35}, {ConfigField::ReportDirectory, 4, 24, 35},
        {ConfigField::PcName, 5, 24, 8},         {ConfigField::Viewer, 6, 24, 12},
        {ConfigField::IncludeDrives, 8, 24, 35}, {ConfigField::ExcludeDrives, 9, 24, 35},
        {ConfigField::Detailed, 11, 60, 1},      {ConfigField::PageLength, 12, 60, 2},
        {ConfigField::Modified, 13, 60, 1},      {ConfigField::New, 14, 60, 1},
        {ConfigField::Missing, 15, 60, 1},       {ConfigField::Attributes, 16, 60, 1},
    };
    // Taken before any key is sent, so the saved file is later compared with the values the dialog
    // offered.
    std::vector<std::string> shown;
    for (const Field& f : fields)
        shown.push_back(shownField(pane, f.row, f.column, f.width));
    EXPECT_EQ(shown[0], "Y:\\") << pane.screen();
    EXPECT_EQ(shown[1], "Y:\\") << pane.screen();
    EXPECT_EQ(shown[3], "SNTLIST.COM") << pane.screen();

    for (int field = 0; field < 12; ++field)
        ASSERT_TRUE(pane.typeKey("Enter")) << "field " << field + 1 << "\n" << pane.screen();
    ASSERT_TRUE(pane.shows("Configuration File Has Been Saved.")) << pane.screen();
    EXPECT_NE(pane.row(0).find("Configuration File Has Been Saved."), std::string::npos);
    EXPECT_TRUE(pane.shows("X -> Exit"));

    EXPECT_FALSE(tree.exists("WORK/SNT.CFG"));
    const std::string saved = pane.home() + "/snt/SNT.CFG";
    std::ifstream in(saved, std::ios::binary);
    ASSERT_TRUE(in.good()) << saved;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The widths in the table add up to 167, and a zero byte for each of the twelve fields makes
    // 179.
    ASSERT_EQ(file.size(), 179u);
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(test::fieldOf(file, fields[i].field), shown[i]) << "field " << i + 1;
    std::string unused;
    for (std::size_t f = 0; f < configFieldCount; ++f) {
        const auto field = static_cast<ConfigField>(f);
        unused += file.substr(configFieldOffset(field) + test::fieldOf(file, field).size(),
                              configFieldLength(field) - test::fieldOf(file, field).size());
    }
    EXPECT_EQ(unused.find_first_not_of('\0'), std::string::npos);

    pane.sendKey("Escape");
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    // The shell writes the status only after the program has ended, so the file is polled, and
    // exists is asked first because it may not be there yet.
    EXPECT_TRUE(test::eventually(
        [&] { return tree.exists("snt.status") && tree.readFile("snt.status") == "0\n"; }));
}

TEST(ReportViewer, HandsTheReportToThePagerOrLess) {
    test::TempTree tree;
    tree.writeFile("HARDDRIV.RPT", "the report\n");
    const std::string viewer = test::quoted(besideTheProgram("SNTLIST.COM"));
    const std::string report = test::quoted(tree.path("HARDDRIV.RPT"));
    int status = -1;
    // A pager given as a command line, as PAGER often is.
    EXPECT_EQ(test::run("PAGER='cat -n' " + viewer + " " + report, &status),
              "     1\tthe report\n");
    EXPECT_EQ(status, 0);
    // Without PAGER: less.
    tree.makeDirectory("BIN");
    tree.writeFile("BIN/less", "#!/bin/sh\necho less \"$@\"\n");
    test::run("chmod +x " + test::quoted(tree.path("BIN/less")));
    EXPECT_EQ(test::run("env -u PAGER PATH=" + test::quoted(tree.path("BIN")) + ":/usr/bin:/bin " +
                            viewer + " " + report,
                        &status),
              "less " + tree.path("HARDDRIV.RPT") + "\n");
    EXPECT_EQ(status, 0);
    // No report named: an error, not a pager waiting on the terminal.
    test::run(viewer + " </dev/null", &status);
    EXPECT_EQ(status, 1);
    // No pager at all: 127, as the shell says of a command it cannot find.
    tree.remove("BIN/less");
    EXPECT_EQ(test::run("(env -u PAGER PATH=" + test::quoted(tree.path("BIN")) + " /bin/sh " +
                            viewer + " " + report + " 2>&1)",
                        &status),
              "SNTLIST.COM: no pager found (neither less nor more); set PAGER\n");
    EXPECT_EQ(status, 127);
}

} // namespace
} // namespace snt
