// The real program on a real terminal, in tmux.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vterm.h>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

// The shell echoes a line before the program starts, so NORMAL SCREEN must vanish while the notice
// is up and return once a key has dismissed it. 365 is one above the limit of 364 named in the
// notice. The final sleep keeps the pane alive for the checks after the program's end.
TEST(ProgramOnATerminal, FilesCountOutOfRangeShowsTheNoticeAndAKeyEndsWithCodeZero) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::TmuxPane pane;
    ASSERT_TRUE(pane.start(tree, "echo NORMAL SCREEN\n'" SNT_PROGRAM "' /FILES:365 2>snt.err\n"
                                 "echo $? > snt.status\nexec sleep 30\n"));
    ASSERT_TRUE(pane.shows("at most 364")) << pane.screen();
    EXPECT_TRUE(pane.alternateScreen());
    EXPECT_EQ(pane.screen().find("NORMAL SCREEN"), std::string::npos);
    pane.sendKey("Enter");
    ASSERT_TRUE(test::eventually([&] { return tree.exists("snt.status"); }));
    // The shell creates the file when it opens the redirection, before echo fills it, so its
    // content is polled as well as its existence.
    EXPECT_TRUE(test::eventually([&] { return tree.readFile("snt.status") == "0\n"; }))
        << tree.readFile("snt.status");
    EXPECT_TRUE(pane.shows("NORMAL SCREEN"));
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_TRUE(pane.terminalNormal());
}

class ProgramInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    }
    // The configuration has to be in the tree before the pane starts, because the script runs the
    // program at once. `arguments` goes into the shell script unquoted. A failed assertion here
    // returns only from this helper, so the tests check the screen again themselves.
    void start(const std::string& arguments) {
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        ASSERT_TRUE(pane.start(tree, "echo NORMAL SCREEN\nSNT_PATH= '" SNT_PROGRAM "' " +
                                         arguments +
                                         " 2>snt.err\necho $? > snt.status\nexec sleep 30\n"));
    }
    // `status` includes the newline echo adds, as in "0\n". Polling the content too covers the
    // moment when the file exists but is still empty.
    bool endedWith(const std::string& status) {
        return test::eventually(
            [&] { return tree.exists("snt.status") && tree.readFile("snt.status") == status; });
    }
    // Declared before the pane and so destroyed after it: the tree outlives the pane started with
    // it.
    test::TempTree tree;
    test::TmuxPane pane;
};

TEST_F(ProgramInTmux, MainMenuThenEscapeAndYEndsWithCodeZeroOnTheNormalScreen) {
    start("");
    ASSERT_TRUE(pane.shows("A -> Advertisements")) << pane.screen();
    for (const char* item :
         {"X -> Exit", "C -> Create Tracker File", "D -> Determine Drive Changes",
          "E -> Erase Zuzorezud Files", "F -> Configure Zuzorezud", "H -> How To Use Zuzorezud"})
        EXPECT_NE(pane.screen().find(item), std::string::npos) << item;
    EXPECT_TRUE(pane.alternateScreen());

    // The same key shows 00300 on the bottom row (rows count from 0) and then removes it. Its
    // appearance must be awaited before the second press, or the wait for its absence could
    // succeed too early.
    pane.sendKey("C-_");
    EXPECT_TRUE(test::eventually([&] { return pane.row(24).find("00300") != std::string::npos; }))
        << pane.screen();
    pane.sendKey("C-_");
    EXPECT_TRUE(test::eventually([&] { return pane.row(24).find("00300") == std::string::npos; }));

    pane.sendKey("Escape");
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    EXPECT_TRUE(endedWith("0\n")) << tree.readFile("snt.status");
    EXPECT_TRUE(pane.shows("NORMAL SCREEN"));
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_TRUE(pane.terminalNormal());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Where the cursor stands after `bytes` on an 80 x 25 terminal.
VTermPos cursorAfter(const std::string& bytes) {
    // Rows come first here, then columns.
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    // The alternate buffer must exist before the bytes are fed in, or the screen layer could not
    // follow a switch to it.
    vterm_screen_enable_altscreen(vterm_obtain_screen(vt), 1);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    vterm_free(vt);
    return pos;
}

TEST_F(ProgramInTmux, AtTheEndTheLastFrameLeavesTheCursorAtTheStartOfRowTwentyFour) {
    // The program starts once everything it writes goes to a file as well.
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    // The loop holds the program back until `go` exists, which leaves time to attach pipe-pane;
    // otherwise the first bytes could be missing from the recording.
    ASSERT_TRUE(pane.start(tree, "while [ ! -e go ]; do sleep 0.05; done\nSNT_PATH= '" SNT_PROGRAM
                                 "' 2>snt.err\necho $? > snt.status\nexec sleep 30\n"));
    // Quoted twice: the inner quotes keep the path whole for the shell that pipe-pane runs, the
    // outer ones keep the cat command a single argument.
    pane.tmux("pipe-pane " + test::quoted("cat > " + test::quoted(tree.path("written"))));
    tree.writeFile("go");
    ASSERT_TRUE(pane.shows("A -> Advertisements")) << pane.screen();
    pane.sendKey("Escape");
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    ASSERT_TRUE(endedWith("0\n"));
    // What was written up to the terminal's release (the kitty keyboard flags popped first).
    const std::string release = "\x1b[<u";
    std::string written;
    // The exit status can be there before cat has written everything, so this waits until the last
    // keyboard pop is followed by the switch away from the alternate screen.
    ASSERT_TRUE(test::eventually([&] {
        written = tree.readFile("written");
        return written.rfind(release) != std::string::npos &&
               written.find("\x1b[?1049l", written.rfind(release)) != std::string::npos;
    }));
    // Cut before the release, since leaving the alternate screen restores the saved cursor and
    // would hide where the last frame left it.
    VTermPos cursor = cursorAfter(written.substr(0, written.rfind(release)));
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.col, 0);
}

TEST_F(ProgramInTmux, TooFewFileDescriptorsAreSaidAndTheProgramStops) {
    // The sanitizers' own checks need descriptors too: with none left they report false errors.
    if (sanitized) GTEST_SKIP() << "not under the sanitizers";
    // From no room for the terminal to no room for a directory listing.
    for (int limit : {4, 5, 6, 7}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        test::TempTree limitTree;
        test::TmuxPane limitPane;
        limitTree.writeFile("SNT.CFG", test::workingConfigurationFile());
        // The limit is set in an inner shell that the program then replaces, with its path passed
        // as $0. The outer shell keeps its own limit and can still write snt.status. A limit of 4
        // allows descriptors 0 to 3, one beyond the standard three.
        ASSERT_TRUE(limitPane.start(limitTree, "echo NORMAL SCREEN\nSNT_PATH= sh -c 'ulimit -n " +
                                                   std::to_string(limit) +
                                                   "; exec \"$0\"' '" SNT_PROGRAM "' 2>snt.err\n"
                                                   "echo $? > snt.status\nexec sleep 30\n"));
        ASSERT_TRUE(test::eventually([&] {
            return limitTree.exists("snt.status") && !limitTree.readFile("snt.status").empty();
        })) << limitPane.screen();
        EXPECT_EQ(limitTree.readFile("snt.status"), "2\n");
        const std::string err = limitTree.readFile("snt.err");
        // Searching backwards from position 0 can match only there, so this tests for a prefix. It
        // also rules out an empty file, for which the one-line check below would compare equal.
        EXPECT_EQ(err.rfind("snt: too many open files", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err; // one line
        EXPECT_TRUE(test::eventually([&] { return !limitPane.alternateScreen(); }));
        EXPECT_TRUE(limitPane.terminalNormal());
        EXPECT_TRUE(limitPane.shows("NORMAL SCREEN"));
    }
}

TEST_F(ProgramInTmux, HelpOptionShowsTheFivePagesAndEnds) {
    start("/?");
    std::vector<std::string> pages;
    for (int page = 0; page < 5; ++page) {
        // From the second page on, the screen must differ from the one saved before Enter, or the
        // same page could be counted twice. The first pass has nothing to compare with.
        ASSERT_TRUE(test::eventually([&] {
            return pages.empty() || pane.screen() != pages.back();
        })) << "page "
            << page + 1;
        ASSERT_TRUE(
            test::eventually([&] { return pane.screen().find("Zuzorezud") != std::string::npos; }));
        pages.push_back(pane.screen());
        // No status yet means the program is still waiting on this page, the fifth included; only
        // the fifth Enter ends it.
        EXPECT_FALSE(tree.exists("snt.status")) << "page " << page + 1;
        pane.sendKey("Enter");
    }
    EXPECT_TRUE(endedWith("0\n")) << tree.readFile("snt.status");
}

} // namespace
} // namespace snt
