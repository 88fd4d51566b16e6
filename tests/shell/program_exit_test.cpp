// The real program, started as a user would: its exit codes and what it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "config/configuration_fixture.h"
#include "shell/host_options.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// The program in the tree's directory, its home in the tree's HOME/, with no terminal at all (a
// session of its own, as under cron) when setsid is there.
ProgramRun runProgram(const test::TempTree& tree, const std::string& environment,
                      const std::string& arguments, const std::string& output = "out.txt") {
    const bool setsid = std::system("setsid --version >/dev/null 2>&1") == 0;
    std::string command = "cd '" + tree.root() + "' && env SNT_PATH= XDG_DATA_HOME='" +
                          tree.path("HOME") + "' XDG_CONFIG_HOME='" + tree.path("config") + "' " +
                          environment + (setsid ? " setsid -w" : "") + " '" SNT_PROGRAM "' " +
                          arguments + " </dev/null >" + output + " 2>err.txt";
    int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = tree.readFile("out.txt");
    run.err = tree.readFile("err.txt");
    return run;
}

TEST(ProgramExit, BadSettingStopsWithOneLineAndCodeTwo) {
    test::TempTree tree;
    ProgramRun run = runProgram(tree, "SNT_DRIVES=C=/no/such/directory", "");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("SNT_DRIVES"), std::string::npos);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1); // one line
}

TEST(ProgramExit, WithoutATerminalNoEscapeByteIsWrittenAndAKeyWaitEndsWithCodeTwo) {
    test::TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    struct Case {
        const char* arguments;
        int exitCode;
        const char* errorText; // in the window that waited, written to standard error
    };
    for (const Case& c : {Case{"/scan /quiet", 0, ""}, Case{"/FILES:365", 2, "364"},
                          Case{"/FILES:70000 /SCAN", 2, "364"}}) {
        ProgramRun run = runProgram(tree, "TERM=dumb", c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.arguments;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.arguments;
        EXPECT_NE(run.err.find(c.errorText), std::string::npos) << c.arguments << ": " << run.err;
    }
}

// The menu and the help pages wait for keys from the start: where the screen cannot be shown,
// one line says why instead of the text of the menu (the unattended scan runs without, above).
TEST(ProgramExit, AnInteractiveRunThatCannotShowTheScreenSaysWhyInOneLine) {
    test::TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    const bool setsid = std::system("setsid --version >/dev/null 2>&1") == 0;
    struct Case {
        const char* environment;
        const char* arguments;
        const char* says;
    };
    for (const Case& c :
         {Case{"TERM=dumb", "", "snt: TERM is dumb: this terminal cannot show the 80 x 25 screen"},
          Case{"TERM=dumb", "/?", "snt: TERM is dumb: this terminal cannot show"},
          Case{"TERM=dumb", "/QUIET /FILES:3", "snt: TERM is dumb"},
          Case{"TERM=dumb", "/REPORT /QUIET", "snt: TERM is dumb"}, // nothing without /SCAN
          Case{"TERM=xterm", "", "snt: there is no terminal to show the screen on"}}) {
        if (!setsid && std::string(c.environment) == "TERM=xterm") continue;
        SCOPED_TRACE(std::string(c.environment) + " " + c.arguments);
        ProgramRun run = runProgram(tree, c.environment, c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("snt /SCAN"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(ProgramExit, HelpAndVersionPrintTheirTextAloneAndAnUnknownOptionStopsWithCodeTwo) {
    test::TempTree tree;
    // Before any setting is read: a bad one does not stop --help.
    ProgramRun help = runProgram(tree, "SNT_DRIVES=C=/no/such/directory", "--help /SCAN");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, usageText(tree.path("HOME") + "/snt", tree.path("config/snt/snt.conf")));
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(tree.exists("HOME")); // nor is the home made

    ProgramRun version = runProgram(tree, "", "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, versionText());
    EXPECT_EQ(version.err, "");

    ProgramRun bogus = runProgram(tree, "", "/SCAN --bogus");
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_NE(bogus.err.find("--bogus"), std::string::npos);
    EXPECT_EQ(bogus.err.find('\n'), bogus.err.size() - 1); // one line
    EXPECT_FALSE(tree.exists("HOME"));

    // The text cannot be written: an error, not a silent success.
    ProgramRun full = runProgram(tree, "", "--version", "/dev/full");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_NE(full.err.find("standard output"), std::string::npos) << full.err;
}

TEST(ProgramExit, AHomeThatCannotBeMadeStopsWithOneLineAndCodeTwo) {
    test::TempTree tree;
    tree.writeFile("HOME", "a file where the home's parent would be");
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    ProgramRun run = runProgram(tree, "TERM=dumb", "/SCAN /QUIET");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(tree.path("HOME") + "/snt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
}

} // namespace
} // namespace snt
