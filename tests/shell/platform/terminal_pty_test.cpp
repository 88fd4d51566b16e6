// The terminal's side of the conversation, played by the test on a pseudo-terminal: the
// questions the program asks and what it makes of the answers, and the request for 80 x 25
// that a terminal may honour.

#include <gtest/gtest.h>

#include <string>

#include "support/pty_program.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

using test::PtyProgram;

constexpr std::string_view lastQuestion = "\x1b[c"; // the primary device attributes
constexpr std::string_view sizeRequest = "\x1b[8;25;80t";
constexpr char ctrlX = '\x18'; // ends the probe

// The probe on a terminal of its own, with nothing set but TERM and what `environment` adds.
std::string probe(const test::TempTree& tree, const std::string& environment) {
    return "cd '" + tree.root() + "' && exec env -i TERM=xterm XDG_DATA_HOME='" + tree.root() +
           "' " + environment + " '" SNT_BIOS_PROBE "'";
}

TEST(TerminalAnswers, TheColoursFollowWhatTheTerminalAnswers) {
    test::TempTree tree;
    struct Case {
        const char* what;
        std::string answer; // empty: the terminal says nothing at all
        std::string title;  // how the probe's title (attribute 1Fh) comes out
    };
    const Case cases[] = {
        {"keeps 24-bit colour", "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?62;22c",
         "38;2;255;255;255;48;2;0;0;170m BIOS PROBE"},
        {"knows colour 255", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\\x1b[?62;22c",
         "38;5;231;48;5;19m BIOS PROBE"},
        {"only the attributes", "\x1bP0$r\x1b\\\x1b[?62;22c", "97;44m BIOS PROBE"},
        {"silent", "", "97;44m BIOS PROBE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyProgram program(probe(tree, ""), 80, 25);
        ASSERT_TRUE(program.started());
        std::size_t asked = program.waitFor(lastQuestion);
        ASSERT_NE(asked, std::string::npos) << program.output();
        // Nothing is drawn before the answers came or the wait for them is over.
        EXPECT_EQ(program.output().find("BIOS PROBE"), std::string::npos);
        program.type(c.answer);
        EXPECT_NE(program.waitFor(c.title, asked), std::string::npos) << program.output();
        program.type(std::string(1, ctrlX));
        EXPECT_EQ(program.finish(), 0);
    }
}

TEST(TerminalAnswers, TheConsoleGnuScreenAndATrueColourTerminalAreAskedNothing) {
    test::TempTree tree;
    PtyProgram colourTerm(probe(tree, "COLORTERM=truecolor"), 80, 25);
    ASSERT_NE(colourTerm.waitFor("48;2;0;0;170m BIOS PROBE"), std::string::npos)
        << colourTerm.output();
    colourTerm.type(std::string(1, ctrlX));
    EXPECT_EQ(colourTerm.finish(), 0);
    EXPECT_EQ(colourTerm.output().find(lastQuestion), std::string::npos);

    // Nor is GNU screen, which would hand a DCS string's text to its own terminal.
    PtyProgram screen(probe(tree, "TERM=screen STY=1.pts-0.host"), 80, 25);
    ASSERT_NE(screen.waitFor("97;44m BIOS PROBE"), std::string::npos) << screen.output();
    screen.type(std::string(1, ctrlX));
    EXPECT_EQ(screen.finish(), 0);
    EXPECT_EQ(screen.output().find(lastQuestion), std::string::npos);

    // The console: its own palette set from the VGA's colour registers, and reset at the end.
    PtyProgram console(probe(tree, "TERM=linux"), 80, 25);
    ASSERT_NE(console.waitFor("37;44m BIOS PROBE"), std::string::npos) << console.output();
    EXPECT_NE(console.output().find("\x1b]P4"), std::string::npos);
    console.type(std::string(1, ctrlX));
    EXPECT_EQ(console.finish(), 0);
    EXPECT_EQ(console.output().find(lastQuestion), std::string::npos);
    EXPECT_NE(console.output().rfind("\x1b]R"), std::string::npos);
}

TEST(TerminalSize, ATerminalSmallerThan80x25IsAskedForItAndGetsItsSizeBack) {
    test::TempTree tree;
    // A terminal that honours the request: the screen is drawn whole, and the old size asked
    // back at the end.
    PtyProgram honoured(probe(tree, "COLORTERM=truecolor"), 80, 23);
    std::size_t asked = honoured.waitFor(sizeRequest);
    ASSERT_NE(asked, std::string::npos) << honoured.output();
    std::size_t notice = honoured.waitFor("80 x 23", asked); // asks for room meanwhile
    ASSERT_NE(notice, std::string::npos);
    honoured.resize(80, 25);
    std::size_t repainted = honoured.waitFor("\x1b[2J", notice);
    ASSERT_NE(repainted, std::string::npos);
    ASSERT_NE(honoured.waitFor("READY", repainted), std::string::npos);
    EXPECT_EQ(honoured.output().find("80 x 23", repainted), std::string::npos);
    honoured.type(std::string(1, ctrlX));
    EXPECT_EQ(honoured.finish(), 0);
    const std::string& out = honoured.output();
    const std::size_t back = out.rfind("\x1b[8;23;80t");
    ASSERT_NE(back, std::string::npos);
    EXPECT_GT(back, out.rfind("READY"));

    // One that does not: the notice stays, and nothing is asked back.
    PtyProgram refused(probe(tree, "COLORTERM=truecolor"), 80, 23);
    ASSERT_NE(refused.waitFor(sizeRequest), std::string::npos);
    ASSERT_NE(refused.waitFor("The screen needs 80 x 25; this terminal has 80 x 23."),
              std::string::npos)
        << refused.output();
    refused.type(std::string(1, ctrlX));
    EXPECT_EQ(refused.finish(), 0);
    EXPECT_EQ(refused.output().find("\x1b[8;23;80t"), std::string::npos);

    // One of 24 rows is asked too; while it does not take the size, it shows the screen but for
    // a row that nothing needs, and asks for no room.
    PtyProgram short24(probe(tree, "COLORTERM=truecolor"), 80, 24);
    ASSERT_NE(short24.waitFor(sizeRequest), std::string::npos);
    ASSERT_NE(short24.waitFor("READY"), std::string::npos) << short24.output();
    short24.type(std::string(1, ctrlX));
    EXPECT_EQ(short24.finish(), 0);
    EXPECT_EQ(short24.output().find("The screen needs"), std::string::npos);

    // A larger terminal is not asked.
    PtyProgram larger(probe(tree, "COLORTERM=truecolor"), 100, 30);
    ASSERT_NE(larger.waitFor("READY"), std::string::npos);
    larger.type(std::string(1, ctrlX));
    EXPECT_EQ(larger.finish(), 0);
    EXPECT_EQ(larger.output().find(sizeRequest), std::string::npos);
    EXPECT_EQ(larger.output().find("\x1b[8;30;100t"), std::string::npos);
}

} // namespace
} // namespace snt
