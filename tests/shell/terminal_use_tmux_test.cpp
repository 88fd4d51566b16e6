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

// Enter pressed five times while a scan of `width` x 100 directories runs; whether the scan was
// still going when the last of them came is `stillScanning`.
void pressEnterDuringAScan(int width, bool& stillScanning) {
    test::TempTree tree;
    tree.makeDirectory("c");
    for (int i = 0; i < width; ++i) {
        tree.makeDirectory("c/D" + std::to_string(i));
        for (int j = 0; j < 100; ++j)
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
    pane.sendKey("Enter Enter Enter Enter");
    stillScanning = pane.screen().find("Scanning Drives") != std::string::npos;
    ASSERT_TRUE(pane.shows("Directories Scanned")) << pane.screen();
    ASSERT_TRUE(pane.waitsForKey());
    // The list waits for its own key.
    EXPECT_NE(pane.screen().find("Directories Scanned"), std::string::npos) << pane.screen();
    pane.sendKey("Enter");
    EXPECT_TRUE(pane.shows("X -> Exit")) << pane.screen();
}

TEST(KeysThatArriveTogether, EnterPressedDuringAScanReachesNoLaterWindow) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    // A machine fast enough to end the scan before the keys came is given a larger tree.
    bool stillScanning = false;
    for (int width : {200, 800}) {
        pressEnterDuringAScan(width, stillScanning);
        if (HasFatalFailure() || stillScanning) break;
    }
    EXPECT_TRUE(stillScanning) << "the scan ended before the keys came: a test of nothing";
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

TEST(TerminalSizes, At80x24TheHintRowIsLeftOutAt80x23TheScreenAsksForRoomAt100x30ItIsInTheMiddle) {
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
    Run standard, short24, small, large;
    ASSERT_TRUE(start(standard, 80, 25)) << standard.pane.screen();
    ASSERT_TRUE(start(short24, 80, 24)) << short24.pane.screen();
    ASSERT_TRUE(start(small, 80, 23)) << small.pane.screen();
    ASSERT_TRUE(start(large, 100, 30)) << large.pane.screen();
    std::vector<std::string> expected = rowsOf(standard.pane, 80);
    ASSERT_EQ(expected.size(), 25u);

    // 80 x 24: the main menu reaches row 23 (its shadow row 24): the background's hint row is
    // left out, the rest stands where it stands on 80 x 25, the cursor with it.
    ASSERT_TRUE(test::eventually([&] {
        return rowsOf(short24.pane, 80) ==
               std::vector<std::string>(expected.begin(), expected.begin() + 24);
    })) << short24.pane.screen();
    EXPECT_EQ(short24.pane.format("#{cursor_x},#{cursor_y}"),
              standard.pane.format("#{cursor_x},#{cursor_y}"));

    // 80 x 23: the top 22 rows as on 80 x 25, then the request for room.
    ASSERT_TRUE(small.pane.shows("The screen needs 80 x 25; this terminal has 80 x 23."));
    std::vector<std::string> shown = rowsOf(small.pane, 80);
    ASSERT_EQ(shown.size(), 23u);
    for (int row = 0; row < 22; ++row)
        EXPECT_EQ(shown[row], expected[row]) << "row " << row;
    EXPECT_NE(shown[22].find("80 x 23"), std::string::npos);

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

// The windows on 80 x 24, beside the same windows on 80 x 25: every row of every window is on
// the screen, the cursor where it belongs. `keys` are typed on both; `leftOut` is the row of
// 80 x 25 the shorter terminal leaves out.
struct WindowCase {
    const char* what;
    std::vector<std::string> keys;
    std::string shown; // waited for on both
    int leftOut;
};

void expectEveryWindowRowShown(const WindowCase& c, const std::string& configuration) {
    SCOPED_TRACE(c.what);
    struct Run {
        test::TempTree tree;
        test::TmuxPane pane;
    };
    Run standard, short24;
    for (Run* run : {&standard, &short24}) {
        // C: the tree; D: (a network drive, never scanned) holds SNT.CFG, the tracker directory
        // D:\SNT\PC1\, and D:\RPT\ for reports until the program has started.
        test::makeDirectories(run->tree, "store/SNT/PC1");
        run->tree.makeDirectory("store/RPT");
        if (!configuration.empty()) run->tree.writeFile("store/SNT.CFG", configuration);
        ASSERT_TRUE(run->pane.start(run->tree,
                                    "SNT_PATH='D:\\' SNT_DRIVES=" +
                                        test::quoted("C=" + run->tree.root() +
                                                     ";D=" + run->tree.path("store") + ":network") +
                                        " '" SNT_PROGRAM "' 2>snt.err\nexec sleep 30\n",
                                    80, run == &standard ? 25 : 24));
        ASSERT_TRUE(run->pane.shows(configuration.empty() ? "Configure Zuzorezud" : "X -> Exit"))
            << run->pane.screen();
        ASSERT_TRUE(run->pane.waitsForKey());
        test::run("rmdir " + test::quoted(run->tree.path("store/RPT")));
        for (const std::string& key : c.keys)
            ASSERT_TRUE(run->pane.typeKey(key)) << key << "\n" << run->pane.screen();
        ASSERT_TRUE(run->pane.shows(c.shown)) << run->pane.screen();
        ASSERT_TRUE(run->pane.waitsForKey());
    }
    std::vector<std::string> expected = rowsOf(standard.pane, 80);
    ASSERT_EQ(expected.size(), 25u);
    expected.erase(expected.begin() + c.leftOut);
    EXPECT_EQ(rowsOf(short24.pane, 80), expected) << short24.pane.screen();
    const std::string cursor = standard.pane.format("#{cursor_x},#{cursor_y}");
    const std::size_t comma = cursor.find(',');
    const int cursorRow = std::stoi(cursor.substr(comma + 1));
    EXPECT_EQ(short24.pane.format("#{cursor_x},#{cursor_y}"),
              cursor.substr(0, comma + 1) +
                  std::to_string(cursorRow > c.leftOut ? cursorRow - 1 : cursorRow));
}

TEST(TerminalSizes, At80x24EveryRowOfTheDialogsAndTheMessageLineIsOnTheScreen) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    const std::string configured = test::configurationFile(
        {"D:\\SNT\\", "D:\\RPT\\", "PC1", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"});
    // The configuration dialog of a first start covers rows 1 to 23; with the info line on, row
    // 24 is taken too, and the title row is left out instead.
    expectEveryWindowRowShown({"the configuration dialog", {}, "Configure Zuzorezud", 24}, "");
    expectEveryWindowRowShown(
        {"the configuration dialog and the info line", {"C-_"}, "Ctrl+_ hides this line", 0}, "");
    // The Determine Drive Changes dialog, rows 3 to 23; again after a report directory that has
    // gone, with the message line on row 0.
    expectEveryWindowRowShown(
        {"the Determine Drive Changes dialog", {"d", "Enter"}, "Determine Drive Changes ═", 24},
        configured);
    expectEveryWindowRowShown(
        {"the dialog and a message line",
         {"d", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"},
         " Path Not Found. Enter an Existing Report Path.",
         24},
        configured);
}

} // namespace
} // namespace snt
