// The real program, started as a user would: its exit codes and what it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

ProgramRun runProgram(const test::TempTree& tree, const std::string& environment,
                      const std::string& arguments) {
    std::string command = "cd '" + tree.root() + "' && env SNT_PATH= " + environment +
                          " '" SNT_PROGRAM "' " + arguments + " </dev/null >out.txt 2>err.txt";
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

} // namespace
} // namespace snt
