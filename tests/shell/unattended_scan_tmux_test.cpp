// The unattended scan on a real terminal, in tmux: what it prints stands on the normal screen
// once the program has given the terminal back.

#include <gtest/gtest.h>

#include <string>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

class UnattendedScanInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
        tree.makeDirectory("SNT");
        tree.writeFile("SNT.CFG", test::configurationFile({"C:\\SNT", "C:\\", "PC1", "", "", "",
                                                           "Y", "59", "Y", "Y", "Y", "Y"}));
    }
    // The script runs snt with `arguments` `times` times, each run's exit code in its own file.
    void start(const std::string& arguments, int times) {
        std::string script = "echo NORMAL SCREEN\n";
        for (int run = 1; run <= times; ++run)
            script += "SNT_PATH= SNT_CLOCK='1993-05-04 10:00' '" SNT_PROGRAM "' " + arguments +
                      " 2>snt.err\necho $? > snt.status" + std::to_string(run) + "\n";
        script += "echo SCRIPT DONE\nexec sleep 30\n";
        ASSERT_TRUE(pane.start(tree, script));
    }
    bool ended(int run, int code = 0) {
        const std::string file = "snt.status" + std::to_string(run);
        const std::string status = std::to_string(code) + "\n";
        return test::eventually([&] { return tree.exists(file) && tree.readFile(file) == status; });
    }
    test::TempTree tree;
    test::TmuxPane pane;
};

TEST_F(UnattendedScanInTmux, TheSecondRunsLineStandsOnTheNormalScreen) {
    tree.makeDirectory("SNT/PC1");
    start("/SCAN", 2);
    ASSERT_TRUE(ended(1)) << pane.screen();
    ASSERT_TRUE(ended(2)) << pane.screen();
    ASSERT_TRUE(pane.shows("SCRIPT DONE")) << pane.screen();
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_TRUE(pane.terminalNormal());
    const std::string screen = pane.screen();
    // The shell's line, then the one line of the second run, then the shell again.
    const std::string said = "SNT: No Drive Scan Performed. Drives already scanned today.";
    const std::size_t normal = screen.find("NORMAL SCREEN");
    const std::size_t line = screen.find(said);
    ASSERT_NE(normal, std::string::npos) << screen;
    ASSERT_NE(line, std::string::npos) << screen;
    EXPECT_LT(normal, line);
    EXPECT_EQ(screen.find(said, line + said.size()), std::string::npos) << screen;
    EXPECT_TRUE(tree.exists("SNT/PC1/D930504.SNT"));
}

// With /QUIET the terminal is taken only for the question; N leaves the directory uncreated,
// which the run says on standard error once the terminal is given back, and ends with 3.
TEST_F(UnattendedScanInTmux, QuietTakesTheTerminalForTheDirectoryQuestionOnly) {
    start("/SCAN /QUIET", 1);
    ASSERT_TRUE(pane.shows("C:\\SNT\\PC1\\")) << pane.screen();
    EXPECT_TRUE(pane.alternateScreen());
    // No background behind the question with /QUIET.
    EXPECT_EQ(pane.screen().find("\u2591"), std::string::npos) << pane.screen();
    // The one-character answer ends the question as it is typed.
    pane.sendKey("n");
    ASSERT_TRUE(ended(1, 3)) << pane.screen();
    ASSERT_TRUE(pane.shows("SCRIPT DONE")) << pane.screen();
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_EQ(tree.readFile("snt.err"),
              "SNT: No tracker file written: the tracker directory C:\\SNT\\PC1\\ is not there "
              "(snt /SCAN in a terminal offers to make it).\r\n");
    EXPECT_FALSE(tree.exists("SNT/PC1"));
}

} // namespace
} // namespace snt
