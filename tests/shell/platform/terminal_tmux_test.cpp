// End to end on a real terminal: the probe program runs in a tmux pane of 80 x 25; keys are sent
// with send-keys and the screen is read back with capture-pane.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

using test::eventually;
using test::haveTmux;
using test::quoted;
using test::run;
using test::TmuxPane;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

class TmuxBios : public testing::Test {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    }

    // A pane with the probe under a shell: the shell says NORMAL SCREEN first, notes the probe's
    // pid and exit status, and waits afterwards.
    void startProbe(const std::string& environment = "env -u COLORTERM SNT_VIDEO=color") {
        std::string script = "echo NORMAL SCREEN\n"
                             "sh -c 'echo $$ > probe.pid; exec " +
                             environment +
                             " " SNT_BIOS_PROBE "' 2>probe.err\n"
                             "echo $? > probe.status\n"
                             "exec sleep 30\n";
        ASSERT_TRUE(pane.start(tree, script));
        ASSERT_TRUE(pane.shows("READY")) << pane.screen();
    }
    int probePid() const { return std::stoi(tree.readFile("probe.pid")); }
    // The probe's key count and last key word, as it shows them.
    bool showsKey(int count, std::uint16_t word) const {
        char expected[32];
        std::snprintf(expected, sizeof expected, "KEYS %03d LAST %04X", count, word);
        return pane.shows(expected);
    }

    test::TempTree tree;
    TmuxPane pane;
};

TEST_F(TmuxBios, DrawsTheScreenOnTheAlternateScreenWithItsColoursAndCursor) {
    startProbe();
    EXPECT_TRUE(pane.alternateScreen());
    EXPECT_EQ(pane.row(0), " BIOS PROBE");
    EXPECT_EQ(pane.row(1), "\u2554\u2550\u2550\u2557");
    EXPECT_EQ(pane.row(3), "TERMINAL YES");
    EXPECT_EQ(pane.row(24), "READY");
    EXPECT_EQ(pane.screen().find("NORMAL SCREEN"), std::string::npos);
    EXPECT_EQ(pane.format("#{cursor_x},#{cursor_y}"), "40,2");
    std::string colours = pane.screen(true);
    EXPECT_NE(colours.find("\x1b[97m\x1b[44m BIOS PROBE"), std::string::npos); // 1Fh
    EXPECT_NE(colours.find("\x1b[30m\x1b[101mBRIGHT"), std::string::npos);     // C0h, no blink
}

TEST_F(TmuxBios, VgaOnATrueColourTerminalSendsTheDacColours) {
    startProbe("env COLORTERM=truecolor SNT_VIDEO=vga");
    std::string colours = pane.screen(true);
    EXPECT_NE(colours.find("38;2;255;255;255"), std::string::npos) << colours;
    EXPECT_NE(colours.find("48;2;0;0;170"), std::string::npos) << colours;
    EXPECT_NE(colours.find("48;2;255;85;85"), std::string::npos) << colours; // bright red
}

TEST_F(TmuxBios, KeysArriveAsBiosKeyWords) {
    startProbe();
    const std::pair<const char*, std::uint16_t> keys[] = {
        {"a", 0x1E61},    {"A", 0x1E41},       {"Enter", 0x1C0D},  {"Tab", 0x0F09},
        {"BTab", 0x0F00}, {"BSpace", 0x0E08},  {"Escape", 0x011B}, {"M-a", 0x1E00},
        {"C-a", 0x1E01},  {"C-j", 0x240A},     {"C-_", 0x0C1F},    {"Up", 0x4800},
        {"Down", 0x5000}, {"Left", 0x4B00},    {"Right", 0x4D00},  {"Home", 0x4700},
        {"End", 0x4F00},  {"PPage", 0x4900},   {"NPage", 0x5100},  {"IC", 0x5200},
        {"DC", 0x5300},   {"F1", 0x3B00},      {"F5", 0x3F00},     {"F10", 0x4400},
        {"C-Up", 0x8D00}, {"C-Enter", 0x1C0A}, {"C-Tab", 0x9400},  {"Escape", 0x011B},
        {"a", 0x1E61},
    };
    int count = 0;
    for (const auto& [key, word] : keys) {
        SCOPED_TRACE(key);
        // One key at a time: an Escape followed at once by another key would be Alt+key.
        pane.sendKey(key);
        ASSERT_TRUE(showsKey(++count, word)) << pane.row(2);
    }
    EXPECT_NE(pane.row(2).find("FLAGS 00"), std::string::npos);
    pane.sendKey("M-a");
    ASSERT_TRUE(showsKey(++count, 0x1E00));
    EXPECT_NE(pane.row(2).find("FLAGS 08"), std::string::npos); // Alt
}

TEST_F(TmuxBios, EveryWayOutGivesTheTerminalBack) {
    // Ctrl+X ends the program normally (through Dos::terminate); Ctrl+O makes it overflow its
    // stack (SIGSEGV with no stack left); the others are signals sent to it.
    struct Way {
        const char* name;
        const char* key; // or nothing: the signal is sent
        int signal;
    };
    const Way ways[] = {{"Ctrl+X", "C-x", 0},     {"stack overflow", "C-o", SIGSEGV},
                        {"SIGTERM", "", SIGTERM}, {"SIGHUP", "", SIGHUP},
                        {"SIGINT", "", SIGINT},   {"SIGQUIT", "", SIGQUIT},
                        {"SIGSEGV", "", SIGSEGV}, {"SIGPIPE", "", SIGPIPE},
                        {"SIGUSR1", "", SIGUSR1}, {"SIGALRM", "", SIGALRM},
                        {"SIGXFSZ", "", SIGXFSZ}};
    for (const auto& [way, key, signal] : ways) {
        SCOPED_TRACE(way);
        test::TempTree paneTree;
        TmuxPane wayPane;
        std::string script =
            "echo NORMAL SCREEN\n"
            "sh -c 'echo $$ > probe.pid; exec env -u COLORTERM " SNT_BIOS_PROBE "' 2>probe.err\n"
            "echo $? > probe.status\n"
            "exec sleep 30\n";
        ASSERT_TRUE(wayPane.start(paneTree, script));
        ASSERT_TRUE(wayPane.shows("READY"));
        ASSERT_FALSE(wayPane.terminalNormal());
        if (*key != 0)
            wayPane.sendKey(key);
        else
            ::kill(std::stoi(paneTree.readFile("probe.pid")), signal);
        ASSERT_TRUE(eventually([&] { return paneTree.exists("probe.status"); }));
        // Ended by the signal itself, raised again after the terminal was given back; in a
        // sanitizer build the sanitizer's own crash handler, which had it before, reports a crash.
        int status = std::stoi(paneTree.readFile("probe.status"));
        if (sanitized && signal == SIGSEGV)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, signal == 0 ? 0 : 128 + signal);
        // The program has ended; tmux may not have drawn all it wrote yet.
        EXPECT_TRUE(eventually([&] { return !wayPane.alternateScreen(); }));
        EXPECT_TRUE(wayPane.terminalNormal());
        EXPECT_TRUE(wayPane.shows("NORMAL SCREEN"));
        EXPECT_EQ(wayPane.screen().find("BIOS PROBE"), std::string::npos);
    }
}

TEST_F(TmuxBios, StopGivesTheTerminalBackAndContinueTakesItAndRepaints) {
    // An interactive shell with job control, which takes the terminal while the probe is stopped
    // and gives it back with fg.
    ASSERT_TRUE(pane.start(tree, "echo NORMAL SCREEN\nexec env -u ENV PS1='shell> ' sh -i\n"));
    ASSERT_TRUE(pane.shows("shell>")); // capture-pane cuts trailing spaces
    pane.tmux("send-keys -l " +
              quoted("sh -c 'echo $$ > probe.pid; exec env -u COLORTERM " SNT_BIOS_PROBE "'"));
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.shows("READY"));
    pane.sendKey("a");
    ASSERT_TRUE(showsKey(1, 0x1E61));

    ::kill(probePid(), SIGTSTP);
    ASSERT_TRUE(eventually([&] { return !pane.alternateScreen(); }));
    EXPECT_TRUE(pane.shows("NORMAL SCREEN"));
    EXPECT_TRUE(pane.shows("Stopped"));
    EXPECT_TRUE(pane.terminalNormal());

    pane.tmux("send-keys -l fg");
    pane.sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return pane.alternateScreen(); }));
    EXPECT_TRUE(showsKey(1, 0x1E61)); // the whole screen is back
    EXPECT_TRUE(pane.shows("READY"));
    EXPECT_FALSE(pane.terminalNormal());
    pane.sendKey("b");
    EXPECT_TRUE(showsKey(2, 0x3062));
}

TEST_F(TmuxBios, ContinuedAfterSigstopTheProgramTakesTheTerminalAgain) {
    // SIGSTOP reaches no handler, so the terminal is never given back; bash, which puts its own
    // modes on the terminal while the job is stopped, gives it back with fg.
    ASSERT_TRUE(pane.start(
        tree, "echo NORMAL SCREEN\nexec env -u ENV PS1='shell> ' bash --norc --noprofile -i\n"));
    ASSERT_TRUE(pane.shows("shell>"));
    pane.tmux("send-keys -l " +
              quoted("sh -c 'echo $$ > probe.pid; exec env -u COLORTERM " SNT_BIOS_PROBE "'"));
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.shows("READY"));
    ::kill(probePid(), SIGSTOP);
    ASSERT_TRUE(pane.shows("Stopped"));
    pane.tmux("send-keys -l fg");
    pane.sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return pane.screen().find("Stopped") == std::string::npos; }))
        << pane.screen(); // repainted
    EXPECT_TRUE(pane.alternateScreen());
    pane.sendKey("c");
    EXPECT_TRUE(showsKey(1, 0x2E63)) << pane.screen();
}

// What the kernel says of a process: its state letter (S sleeping, T stopped) and what it waits in.
std::string processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? "" : line.substr(end + 2, 1);
}
bool waitsInPoll(int pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string waitsIn;
    wchan >> waitsIn;
    return waitsIn.find("poll") != std::string::npos;
}

// Started in the background, the program cannot take the terminal; brought to the foreground
// with fg it takes it and repaints at once, without waiting for a key. Either it was stopped
// by a key typed meanwhile (fg then continues it), or it was still running (and gets no signal).
TEST_F(TmuxBios, StartedInTheBackgroundThenBroughtToTheForegroundItRepaintsWithoutAKey) {
    const std::string probe =
        quoted("sh -c 'echo $$ > probe.pid; exec env -u COLORTERM " SNT_BIOS_PROBE "' &");
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped in the background" : "running in the background");
        test::TempTree wayTree;
        TmuxPane wayPane;
        ASSERT_TRUE(wayPane.start(wayTree, "exec env -u ENV PS1='shell> ' bash --norc "
                                           "--noprofile -i\n"));
        ASSERT_TRUE(wayPane.shows("shell>"));
        auto pid = [&] {
            return wayTree.exists("probe.pid") && !wayTree.readFile("probe.pid").empty()
                       ? std::stoi(wayTree.readFile("probe.pid"))
                       : 0;
        };
        if (stopped) {
            // While a job of the shell's has the terminal, a key typed reaches the program's
            // read, which stops it; the key stays for the shell.
            wayPane.tmux("send-keys -l " + probe + "' sleep 120'");
            wayPane.sendKey("Enter");
            ASSERT_TRUE(eventually([&] { return pid() != 0 && waitsInPoll(pid()); }));
            wayPane.sendKey("Enter");
            ASSERT_TRUE(eventually([&] { return processState(pid()) == "T"; }));
            wayPane.sendKey("C-c"); // the sleep ends, the shell takes the key
            ASSERT_TRUE(
                eventually([&] { return wayPane.screen().find("Stopped") != std::string::npos; }));
            wayPane.tmux("send-keys -l fg");
            wayPane.sendKey("Enter");
        } else {
            // The shell has read the whole line before the program starts: nothing stops it.
            wayPane.tmux("send-keys -l " + probe + "' sleep 1; fg'");
            wayPane.sendKey("Enter");
        }
        EXPECT_TRUE(wayPane.shows("READY")) << wayPane.screen();
        EXPECT_TRUE(wayPane.alternateScreen());
        wayPane.sendKey("a");
        EXPECT_TRUE(wayPane.shows("KEYS 001 LAST 1E61")) << wayPane.screen();
    }
}

// Started in the background, the program asks the terminal nothing: the answers would land in
// the shell's input, before the next command typed there. It asks once it is in the foreground,
// and reads the answers itself.
TEST_F(TmuxBios, StartedInTheBackgroundItAsksTheTerminalNothingUntilItIsInTheForeground) {
    ASSERT_TRUE(pane.start(tree, "exec env -u ENV PS1='shell> ' bash --norc --noprofile -i\n"));
    ASSERT_TRUE(pane.shows("shell>"));
    pane.tmux("send-keys -l " + quoted("sh -c 'echo $$ > probe.pid; exec env -u COLORTERM "
                                       "TERM=screen " SNT_BIOS_PROBE "' &"));
    pane.sendKey("Enter");
    ASSERT_TRUE(eventually([&] {
        return tree.exists("probe.pid") && !tree.readFile("probe.pid").empty() &&
               waitsInPoll(probePid());
    }));
    // What the shell reads is what was typed, and nothing before it.
    pane.tmux("send-keys -l " + quoted("echo typed-$((20+3))"));
    pane.sendKey("Enter");
    ASSERT_TRUE(eventually([&] { return pane.screen().find("\ntyped-23\n") != std::string::npos; }))
        << pane.screen();
    EXPECT_EQ(pane.screen().find("not found"), std::string::npos) << pane.screen();
    pane.tmux("send-keys -l fg");
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.shows("READY")) << pane.screen();
    // The answers were read as answers: the first key is the first key typed.
    pane.sendKey("a");
    EXPECT_TRUE(showsKey(1, 0x1E61)) << pane.screen();
    pane.sendKey("C-x");
    ASSERT_TRUE(eventually([&] { return !pane.alternateScreen(); }));
    pane.tmux("send-keys -l " + quoted("echo after-$((40+2))"));
    pane.sendKey("Enter");
    EXPECT_TRUE(eventually([&] { return pane.screen().find("\nafter-42\n") != std::string::npos; }))
        << pane.screen();
    EXPECT_EQ(pane.screen().find("not found"), std::string::npos) << pane.screen();
}

TEST_F(TmuxBios, KeysTypedAheadWhileTheProgramIsBusyStayWhole) {
    startProbe();
    pane.sendKey("C-b");
    // Ten arrow keys at once: more bytes than the key buffer has room for, read in pieces long
    // after they came; no piece may time out as a lone Escape.
    pane.sendKey("Down Down Down Down Down Down Down Down Down Down");
    ASSERT_TRUE(showsKey(11, 0x5000)) << pane.screen();
    EXPECT_EQ(pane.row(5), "HISTORY 5000 5000 5000 5000 5000 5000 5000 5000 5000 5000");
}

TEST_F(TmuxBios, AChildProgramGetsTheNormalTerminalAndTheScreenComesBackAfter) {
    startProbe();
    pane.sendKey("C-r"); // the probe runs cat
    ASSERT_TRUE(eventually([&] { return !pane.alternateScreen(); }));
    // The normal screen comes back just before the terminal's modes.
    EXPECT_TRUE(eventually([&] { return pane.terminalNormal(); }));
    pane.tmux("send-keys -l hello");
    pane.sendKey("Enter");
    // The terminal echoes the line, and cat writes it again.
    EXPECT_TRUE(eventually([&] {
        std::string s = pane.screen();
        std::size_t first = s.find("hello\n");
        return first != std::string::npos && s.find("hello\n", first + 1) != std::string::npos;
    })) << pane.screen();
    pane.sendKey("C-d");
    ASSERT_TRUE(eventually([&] { return pane.alternateScreen(); }));
    EXPECT_TRUE(showsKey(1, 0x1312));
    EXPECT_TRUE(pane.shows("READY"));
    pane.sendKey("Escape");
    EXPECT_TRUE(showsKey(2, 0x011B));
}

TEST_F(TmuxBios, ASmallTerminalAsksForRoomAndAResizeRepaints) {
    startProbe();
    pane.tmux("resize-window -x 60 -y 20");
    EXPECT_TRUE(pane.shows("The screen needs 80 x 25; this terminal has 60 x 20."))
        << pane.screen();
    EXPECT_EQ(pane.row(0), " BIOS PROBE");
    pane.tmux("resize-window -x 80 -y 25");
    EXPECT_TRUE(pane.shows("READY"));
    EXPECT_TRUE(eventually([&] { return pane.screen().find("80 x 25") == std::string::npos; }));
}

TEST_F(TmuxBios, TermDumbWritesNoEscapeByteAndStopsAtTheKeyWait) {
    std::string script = "env TERM=dumb " SNT_BIOS_PROBE " >probe.out 2>probe.err\n"
                         "echo $? > probe.status\n"
                         "exec sleep 30\n";
    ASSERT_TRUE(pane.start(tree, script));
    ASSERT_TRUE(eventually([&] { return tree.exists("probe.status"); }));
    EXPECT_EQ(tree.readFile("probe.status"), "2\n");
    EXPECT_EQ(tree.readFile("probe.out"), "");
    std::string err = tree.readFile("probe.err");
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_NE(err.find(" BIOS PROBE\n"), std::string::npos) << err;
    EXPECT_NE(err.find("TERMINAL NO\n"), std::string::npos) << err;
}

// Not in tmux: a process with no controlling terminal at all, as under cron.
TEST(NoTerminal, SetsidWritesNoEscapeByteAndStopsAtTheKeyWaitWithTheScreen) {
    int status = -1;
    run("setsid --version", &status);
    if (status != 0) GTEST_SKIP() << "setsid is not installed";
    test::TempTree tree;
    run("cd " + quoted(tree.root()) + " && setsid -w " SNT_BIOS_PROBE " </dev/null >" +
            quoted(tree.path("out")) + " 2>" + quoted(tree.path("err")) + "; echo $? > " +
            quoted(tree.path("status")),
        &status);
    EXPECT_EQ(tree.readFile("status"), "2\n");
    std::string out = tree.readFile("out"), err = tree.readFile("err");
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(err, " BIOS PROBE\n"
                   "\u2554\u2550\u2550\u2557\n"
                   "KEYS 000 LAST 0000 FLAGS 00\n"
                   "TERMINAL NO\n"
                   "BRIGHT\n"
                   "HISTORY\n"
                   "READY\n");
}

} // namespace
} // namespace snt
