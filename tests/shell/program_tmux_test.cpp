// The real program on a real terminal, in tmux.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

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
    void start(const std::string& arguments) {
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        ASSERT_TRUE(pane.start(tree, "echo NORMAL SCREEN\nSNT_PATH= '" SNT_PROGRAM "' " +
                                         arguments +
                                         " 2>snt.err\necho $? > snt.status\nexec sleep 30\n"));
    }
    bool endedWith(const std::string& status) {
        return test::eventually(
            [&] { return tree.exists("snt.status") && tree.readFile("snt.status") == status; });
    }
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

TEST_F(ProgramInTmux, HelpOptionShowsTheFivePagesAndEnds) {
    start("/?");
    std::vector<std::string> pages;
    for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(test::eventually([&] {
            return pages.empty() || pane.screen() != pages.back();
        })) << "page "
            << page + 1;
        ASSERT_TRUE(
            test::eventually([&] { return pane.screen().find("Zuzorezud") != std::string::npos; }));
        pages.push_back(pane.screen());
        EXPECT_FALSE(tree.exists("snt.status")) << "page " << page + 1;
        pane.sendKey("Enter");
    }
    EXPECT_TRUE(endedWith("0\n")) << tree.readFile("snt.status");
}

} // namespace
} // namespace snt
