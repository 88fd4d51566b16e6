// The program as a terminal's user meets it, in tmux: a path pasted into a field, and terminals
// of 80 x 24 (most open at that size; tmux cannot be resized by the program) and 100 x 30.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "programs/create_dialog_run.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

// The Create Tracker File dialog with `text` typed into it key by key, then Escape.
std::string typedIntoTheDialog(const std::string& text) {
    Program program(readMachineSettings({}, "/").settings);
    test::ScriptedKeyboard keyboard(program.bios);
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    decoder.feed(text, keys);
    for (const DecodedKey& key : keys)
        keyboard.keys().add(key.word, key.shiftFlags);
    keyboard.keys().add(0x011B);
    return test::runCreateDialog(program);
}

// Pastes `text` into the pane the way a terminal does when the program asked for bracketed
// paste, and waits for the row to show `shown`.
bool paste(const test::TmuxPane& pane, const std::string& text, int row, const std::string& shown) {
    pane.tmux("set-buffer -b snt " + test::quoted(text));
    pane.tmux("paste-buffer -p -d -b snt");
    return test::eventually([&] { return pane.row(row).find(shown) != std::string::npos; });
}

TEST(PasteOnATerminal, APathPastedIntoTheScanDirectoryArrivesWholeAsIfTyped) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    // 30 characters into the field of 33; then 40, of which the field takes 33 and the next
    // field what typing would give it.
    const std::string path = "C:\\PROJECTS\\ZUZOREZUD\\DATA\\NEW";
    ASSERT_EQ(path.size(), 30u);
    const std::string longer = path + "\\ABCDEFGHI";
    for (const std::string& text : {path, longer}) {
        SCOPED_TRACE(text);
        test::TempTree tree;
        test::TmuxPane pane;
        ASSERT_TRUE(pane.start(tree, "'" SNT_FORM_PROBE "'\necho DONE\nexec sleep 30\n"));
        ASSERT_TRUE(pane.shows("Create Tracker File")) << pane.screen();
        // The dialog's scan directory field: row 13 from column 19.
        ASSERT_TRUE(paste(pane, text, 13, text.substr(0, 33))) << pane.screen();
        // Escape ends the probe, which then never waits for a key again: sent, not typed.
        pane.sendKey("Escape");
        ASSERT_TRUE(pane.shows("DONE")) << pane.screen();
        EXPECT_EQ(tree.readFile("form.out"), typedIntoTheDialog(text));
        EXPECT_NE(tree.readFile("form.out").find(text.substr(0, 33)), std::string::npos);
    }
}

// --- keys that arrive together ---------------------------------------------------------------

// The real program in a pane, its C: drive the tree's directory "c" and its home the tree's
// "home", which holds a configuration that scans into C:\SNT\PC1\; at the main menu.
bool startAtTheMenu(const test::TempTree& tree, test::TmuxPane& pane) {
    test::makeDirectories(tree, "c/SNT/PC1");
    tree.makeDirectory("home");
    tree.writeFile("home/SNT.CFG", test::configurationFile({"C:\\SNT", "D:\\", "PC1", "", "", "",
                                                            "Y", "59", "Y", "Y", "Y", "Y"}));
    return pane.start(tree, "SNT_PATH='D:\\' SNT_DRIVES=" +
                                test::quoted("C=" + tree.path("c") + ";D=" + tree.path("home") +
                                             ":network") +
                                " '" SNT_PROGRAM "' 2>snt.err\nexec sleep 30\n") &&
           pane.shows("X -> Exit") && pane.waitsForKey();
}

TEST(KeysThatArriveTogether, DownDownEnterOnTheMainMenuChoosesTheThirdItem) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::TmuxPane pane;
    ASSERT_TRUE(startAtTheMenu(tree, pane)) << pane.screen();
    pane.sendKey("Down Down Enter"); // one write: the program reads the three keys at once
    EXPECT_TRUE(pane.shows("Determine Drive Changes ═")) << pane.screen();
}

TEST(KeysThatArriveTogether, APasteWithoutBracketsTypesEveryCharacter) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::TmuxPane pane;
    ASSERT_TRUE(pane.start(tree, "'" SNT_FORM_PROBE "'\necho DONE\nexec sleep 30\n"));
    ASSERT_TRUE(pane.shows("Create Tracker File")) << pane.screen();
    ASSERT_TRUE(pane.typeKey("Tab")); // to the PC name
    // Pasted as typed, without the brackets that would mark it as a paste.
    pane.tmux("set-buffer -b snt SERVER7");
    pane.tmux("paste-buffer -d -b snt");
    ASSERT_TRUE(test::eventually([&] {
        return pane.screen().find("SERVER7") != std::string::npos;
    })) << pane.screen();
    ASSERT_TRUE(pane.waitsForKey());
    pane.sendKey("Escape");
    ASSERT_TRUE(pane.shows("DONE")) << pane.screen();
    EXPECT_EQ(tree.readFile("form.out"), typedIntoTheDialog("\tSERVER7"));
}

TEST(KeysThatArriveTogether, EnterPressedDuringAScanReachesNoLaterWindow) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    // Enough directories that the scan is still going when the keys come.
    tree.makeDirectory("c");
    for (int i = 0; i < 100; ++i) {
        tree.makeDirectory("c/D" + std::to_string(i));
        for (int j = 0; j < 50; ++j)
            tree.makeDirectory("c/D" + std::to_string(i) + "/S" + std::to_string(j));
    }
    test::TmuxPane pane;
    ASSERT_TRUE(startAtTheMenu(tree, pane)) << pane.screen();
    for (const char* key : {"c", "Enter", "Enter", "Enter"})
        ASSERT_TRUE(pane.typeKey(key)) << key << "\n" << pane.screen();
    // The last field's Enter starts the scan; five more come while it runs, the first of them
    // with the Enter itself.
    pane.sendKey("Enter Enter");
    ASSERT_TRUE(pane.shows("Scanning Drives")) << pane.screen();
    for (int i = 0; i < 4; ++i)
        pane.sendKey("Enter");
    const bool stillScanning = pane.screen().find("Scanning Drives") != std::string::npos;
    ASSERT_TRUE(pane.shows("Directories Scanned")) << pane.screen();
    ASSERT_TRUE(pane.waitsForKey());
    EXPECT_TRUE(stillScanning) << "the scan ended before the keys came: a test of nothing";
    // The list waits for its own key.
    EXPECT_NE(pane.screen().find("Directories Scanned"), std::string::npos) << pane.screen();
    pane.sendKey("Enter");
    EXPECT_TRUE(pane.shows("X -> Exit")) << pane.screen();
}

// The pane's rows, each padded with blanks to `columns`.
std::vector<std::string> rowsOf(const test::TmuxPane& pane, int columns) {
    std::vector<std::string> rows;
    std::istringstream lines(pane.screen());
    for (std::string line; std::getline(lines, line);) {
        std::size_t cells = 0;
        for (unsigned char c : line)
            cells += (c & 0xC0) != 0x80;
        rows.push_back(line + std::string(columns > static_cast<int>(cells)
                                              ? static_cast<std::size_t>(columns) - cells
                                              : 0,
                                          ' '));
    }
    return rows;
}

// The cells `first` to `first + count` of a UTF-8 row.
std::string cellsOf(const std::string& row, std::size_t first, std::size_t count) {
    std::size_t cell = 0, begin = std::string::npos, at = 0;
    for (; at < row.size(); ++at) {
        if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) continue;
        if (cell == first) begin = at;
        if (cell == first + count) break;
        ++cell;
    }
    return begin == std::string::npos ? "" : row.substr(begin, at - begin);
}

TEST(TerminalSizes, At80x24TheScreenAsksForRoomAndAt100x30ItStandsInTheMiddle) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    struct Run {
        test::TempTree tree;
        test::TmuxPane pane;
    };
    auto start = [](Run& run, int columns, int rows) {
        run.tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        return run.pane.start(run.tree, "SNT_PATH= '" SNT_PROGRAM "' 2>snt.err\nexec sleep 30\n",
                              columns, rows) &&
               run.pane.shows("X -> Exit");
    };
    Run standard, small, large;
    ASSERT_TRUE(start(standard, 80, 25)) << standard.pane.screen();
    ASSERT_TRUE(start(small, 80, 24)) << small.pane.screen();
    ASSERT_TRUE(start(large, 100, 30)) << large.pane.screen();
    std::vector<std::string> expected = rowsOf(standard.pane, 80);
    ASSERT_EQ(expected.size(), 25u);

    // 80 x 24: the top 23 rows as on 80 x 25, then the request for room.
    ASSERT_TRUE(small.pane.shows("The screen needs 80 x 25; this terminal has 80 x 24."));
    std::vector<std::string> shown = rowsOf(small.pane, 80);
    ASSERT_EQ(shown.size(), 24u);
    for (int row = 0; row < 23; ++row)
        EXPECT_EQ(shown[row], expected[row]) << "row " << row;
    EXPECT_NE(shown[23].find("80 x 24"), std::string::npos);

    // 100 x 30: the whole screen, 10 columns and 2 rows in, the margins blank, the cursor with it.
    shown = rowsOf(large.pane, 100);
    ASSERT_EQ(shown.size(), 30u);
    for (int row = 0; row < 30; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        if (row < 2 || row >= 27) {
            EXPECT_EQ(shown[row], std::string(100, ' '));
            continue;
        }
        EXPECT_EQ(cellsOf(shown[row], 0, 10), std::string(10, ' '));
        EXPECT_EQ(cellsOf(shown[row], 10, 80), cellsOf(expected[row - 2], 0, 80));
        EXPECT_EQ(cellsOf(shown[row], 90, 10), std::string(10, ' '));
    }
    const std::string cursor = standard.pane.format("#{cursor_x},#{cursor_y}");
    const std::size_t comma = cursor.find(',');
    EXPECT_EQ(large.pane.format("#{cursor_x},#{cursor_y}"),
              std::to_string(std::stoi(cursor.substr(0, comma)) + 10) + "," +
                  std::to_string(std::stoi(cursor.substr(comma + 1)) + 2));
}

} // namespace
} // namespace snt
