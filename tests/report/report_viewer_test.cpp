/*
 * Runs the report viewer against small shell scripts in a temporary tree that stands in for drive
 * C:, and checks what reaches the viewer, what the user sees and what is left behind. Keys are
 * scripted before each call, and the screen at each key wait is recorded, so a test can look at
 * notices that are gone by the time the call returns. Most cases also compare text memory before
 * and after, since the viewer has to give back the screen it covered. The command tail is checked
 * separately, as a plain string.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/configuration_fixture.h"
#include "report/report_viewer.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

using test::ConfiguredProgram;
using test::TempTree;
namespace key = test::key;

// The mode bits are what let a script start; a file put down by writeFile alone serves below as
// the one that is refused.
void makeExecutable(const TempTree& tree, const std::string& relative, const std::string& text) {
    tree.writeFile(relative, text);
    ::chmod(tree.path(relative).c_str(), 0755);
}

// Returns a copy of text memory, so that a screen taken before a call can be compared with the one
// after it.
std::vector<std::uint8_t> screenOf(Program& program) {
    auto memory = program.bios.textMemory();
    return {memory.begin(), memory.end()};
}

class ReportViewerTest : public ::testing::Test {
protected:
    ReportViewerTest() {
        // The configuration file has to exist before the load on the next line; tests then replace
        // only the viewer's name in the loaded record.
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        loadConfiguration(configurationLoadContext(*program));
        tree.writeFile("HARDDRIV.RPT", "the report\r\n");
        // The program's own screen, which the viewer must not leave a trace on.
        program->screen.showScreen(Screen::ColourBackground, {.noWait = true});
    }
    void configureViewer(std::string_view name) {
        program.record().setText(ConfigField::Viewer, name);
    }
    const std::vector<test::KeyWait>& waits() { return program.keys->waits; }

    TempTree tree;
    // Built from the tree, so it has to stay declared after it: members are constructed in this
    // order and destroyed in reverse.
    ConfiguredProgram program{tree, {}};
};

TEST(ViewerCommandTail, LengthByteSpacePathCarriageReturn) {
    struct Case {
        std::string path, tail;
    };
    const std::string sixty = "C:\\" + std::string(53, 'R') + ".RPT";
    ASSERT_EQ(sixty.size(), 60u);
    // The length byte counts the space and the path but not the carriage return: C:\HARDDRIV.RPT
    // has 15 characters, which gives 16, or 10h. Inputs holding a zero byte are built with an
    // explicit length, as the literal would otherwise end there.
    const Case cases[] = {
        {"C:\\HARDDRIV.RPT", "\x10 C:\\HARDDRIV.RPT\r"},
        {std::string("C:\\A.RPT  \0", 11), "\x09 C:\\A.RPT\r"}, // up to the first space
        {std::string("C:\\B.RPT\0 x", 11), "\x09 C:\\B.RPT\r"}, // or zero byte
        {sixty, "\x3D " + sixty + "\r"},                        // 61: the space and 60
        {sixty + "XYZ", "\x3D " + sixty + "\r"},                // never more than 60
        {"", std::string("\x01 \r")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewerCommandTail(c.path), c.tail) << c.path;
}

TEST_F(ReportViewerTest, NoViewerConfiguredShowsNothing) {
    configureViewer("");
    // No keys are scripted here, because the call must return false without waiting for one.
    const std::vector<std::uint8_t> before = screenOf(*program);
    EXPECT_FALSE(viewReport(viewerContext(*program), "C:\\HARDDRIV.RPT"));
    EXPECT_TRUE(waits().empty());
    EXPECT_EQ(screenOf(*program), before);
}

TEST_F(ReportViewerTest, AMissingViewerIsNamedAndTheDialogFollowsOnItsFirstField) {
    configureViewer("NOVIEW.COM");
    program.keys->add({key::enter});  // the notice
    program.keys->add({key::escape}); // the configuration dialog
    const std::vector<std::uint8_t> before = screenOf(*program);
    EXPECT_FALSE(viewReport(viewerContext(*program), "C:\\HARDDRIV.RPT"));
    ASSERT_EQ(waits().size(), 2u);
    EXPECT_NE(
        waits()[0].screen.find("Viewer not found; correct its name in the setup: NOVIEW.COM "),
        std::string::npos)
        << waits()[0].screen;
    EXPECT_NE(waits()[1].screen.find("Configure Zuzorezud"), std::string::npos);
    EXPECT_EQ(test::dialogFieldAt(waits()[1].cursorRow), 1);
    EXPECT_EQ(program.configuration().configurationOpened, 1);
    EXPECT_EQ(screenOf(*program), before);
    EXPECT_EQ(program->screen.windowsInDisplayList(), 1u); // the background alone
}

TEST_F(ReportViewerTest, TheViewerGetsTheReportsHostPathAndItsExitCodeIsKept) {
    // In the current directory, as findInCurrentDirectory finds it; it exits 3.
    makeExecutable(tree, "VIEW.COM",
                   "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                   "exit 3\n");
    configureViewer("VIEW.COM");
    program.keys->add({key::escape}); // the notice before the viewer: Escape does not stop it
    const std::vector<std::uint8_t> before = screenOf(*program);
    EXPECT_TRUE(viewReport(viewerContext(*program), "C:\\HARDDRIV.RPT"));
    EXPECT_EQ(program->reportOutput.viewerExitCode, 3);
    // The script writes its argument count and then each argument on a line, so this shows that
    // the path arrives as one argument, in host form and not as C:\HARDDRIV.RPT.
    EXPECT_EQ(tree.readFile("args.txt"), "1\n" + tree.path("HARDDRIV.RPT") + "\n");
    ASSERT_EQ(waits().size(), 1u);
    EXPECT_NE(waits()[0].screen.find("Press a key to view it."), std::string::npos);
    EXPECT_EQ(screenOf(*program), before);
    EXPECT_EQ(program->screen.windowsInDisplayList(), 1u);
}

// A successful run first leaves exit code 3 behind. Each failed start must then report its own
// error, 11 or 5, and leave that 3 unchanged.
TEST_F(ReportViewerTest, AFailedStartShowsItsOwnDosErrorNotAnEarlierExitCode) {
    makeExecutable(tree, "VIEW.COM", "#!/bin/sh\nexit 3\n");
    configureViewer("VIEW.COM");
    program.keys->add({key::enter});
    ASSERT_TRUE(viewReport(viewerContext(*program), "C:\\HARDDRIV.RPT"));
    ASSERT_EQ(program->reportOutput.viewerExitCode, 3);

    struct Case {
        std::string name, file, code;
        bool executable;
    };
    // Neither starts: a text with no interpreter line, and a file the user may not run.
    const Case cases[] = {{"TEXT.COM", "just text\n", "11", true},
                          {"NOEXEC.COM", "#!/bin/sh\nexit 0\n", "5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.executable)
            makeExecutable(tree, c.name, c.file);
        else
            tree.writeFile(c.name, c.file);
        configureViewer(c.name);
        // Clearing the recorded waits makes the indexes below count from this case alone.
        program.keys->waits.clear();
        // One key for the notice before the viewer, one for the message on the bottom row, and one
        // for the notice with the error code.
        program.keys->add({key::enter, key::enter, key::enter});
        const std::vector<std::uint8_t> before = screenOf(*program);
        EXPECT_FALSE(viewReport(viewerContext(*program), "C:\\HARDDRIV.RPT"));
        ASSERT_EQ(waits().size(), 3u);
        // 00139 on the bottom row, over the cover screen.
        EXPECT_NE(waits()[1].screen.find("The viewer did not start."), std::string::npos);
        EXPECT_NE(waits()[1].screen.find("the report viewer is running"), std::string::npos);
        // 00326 over the program's own screen again.
        const std::string& notice = waits()[2].screen;
        // The space after the code keeps a longer number from matching, such as 50 for 5.
        EXPECT_NE(notice.find("DOS error code of the start: " + c.code + " "), std::string::npos)
            << notice;
        // The text fits whatever the code: each one the start can give is explained.
        EXPECT_NE(notice.find("2: not found, 5: access denied,"), std::string::npos) << notice;
        EXPECT_NE(notice.find("8: not enough memory, 11: not a program."), std::string::npos)
            << notice;
        EXPECT_EQ(notice.find("the report viewer is running"), std::string::npos);
        EXPECT_EQ(program->reportOutput.viewerExitCode, 3);
        EXPECT_EQ(screenOf(*program), before);
        EXPECT_EQ(program->screen.windowsInDisplayList(), 1u);
    }
}

} // namespace
} // namespace snt
