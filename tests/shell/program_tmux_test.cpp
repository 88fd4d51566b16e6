// The real program on a real terminal, in tmux.

#include <gtest/gtest.h>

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

} // namespace
} // namespace snt
