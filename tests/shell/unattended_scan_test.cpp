// The unattended scan run as cron or a systemd timer runs it: the real program in a session of
// its own (setsid), so that it has no terminal, its standard output and error kept byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "config/configuration_fixture.h"
#include "shell/unattended_scan.h"
#include "support/temp_tree.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

constexpr std::string_view alreadyScanned =
    "SNT: No Drive Scan Performed. Drives already scanned today. \r\n";
constexpr std::string_view deleteWarning = " Warning: SNT unable to delete old tracker file\r\n";

struct ScanRun {
    int exitCode = -1;
    std::string out, err;
};

// A PC named PC1 whose tracker files go to C:\SNT\PC1; C: is the tree, SNT.CFG in its root,
// the clock on 4 May 1993.
class UnattendedScan : public ::testing::Test {
protected:
    UnattendedScan() {
        tree.makeDirectory("pc");
        tree.makeDirectory("pc/SNT");
        tree.makeDirectory("pc/SNT/PC1");
        tree.makeDirectory("pc/DOCS");
        tree.writeFile("pc/DOCS/LETTER.TXT", "Dear");
        tree.writeFile("pc/SNT.CFG", test::configurationFile({"C:\\SNT", "C:\\", "PC1", "", "", "",
                                                              "Y", "59", "Y", "Y", "Y", "Y"}));
    }
    ScanRun scan(const std::string& arguments) {
        const std::string command = "cd " + tree.path("pc") +
                                    " && env SNT_PATH= XDG_DATA_HOME=" + tree.path("home") +
                                    " XDG_CONFIG_HOME=" + tree.path("config") +
                                    " SNT_CLOCK='1993-05-04 10:00' "
                                    "SNT_DRIVES=C=" +
                                    tree.path("pc") + " setsid -w '" SNT_PROGRAM "' " + arguments +
                                    " </dev/null >../out.txt 2>../err.txt";
        const int status = std::system(command.c_str());
        ScanRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = tree.readFile("out.txt");
        run.err = tree.readFile("err.txt");
        return run;
    }
    std::vector<std::string> trackerFiles() const {
        std::vector<std::string> names = tree.list("pc/SNT/PC1");
        std::sort(names.begin(), names.end());
        return names;
    }
    test::TempTree tree;
};

TEST_F(UnattendedScan, TwiceTheSameDayTheSecondRunSaysSoAndDoesNothing) {
    const ScanRun first = scan("/SCAN");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    ASSERT_EQ(trackerFiles(), std::vector<std::string>{"D930504.SNT"});
    const std::string written = tree.readFile("pc/SNT/PC1/D930504.SNT");
    EXPECT_NE(written.find("C:\\DOCS\\"), std::string::npos);
    EXPECT_NE(written.find("LETTER.TXT"), std::string::npos);

    const ScanRun second = scan("/SCAN");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, alreadyScanned);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(tree.readFile("pc/SNT/PC1/D930504.SNT"), written);

    const ScanRun quiet = scan("/SCAN /QUIET");
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST_F(UnattendedScan, SevenKeepsTheSixHighestOldFilesAndAddsTodays) {
    for (int day = 1; day <= 10; ++day)
        tree.writeFile("pc/SNT/PC1/D9301" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                       ".SNT");
    const ScanRun run = scan("/SCAN /QUIET /FILES:7");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(trackerFiles(),
              (std::vector<std::string>{"D930105.SNT", "D930106.SNT", "D930107.SNT", "D930108.SNT",
                                        "D930109.SNT", "D930110.SNT", "D930504.SNT"}));
}

// A read-only old file: the warning even with /QUIET, the others deleted, the scan made.
TEST_F(UnattendedScan, AnOldFileThatCannotBeDeletedIsWarnedOfAndTheScanStillRuns) {
    tree.writeFile("pc/SNT/PC1/D930101.SNT");
    tree.writeFile("pc/SNT/PC1/D930102.SNT");
    tree.makeReadOnly("pc/SNT/PC1/D930101.SNT");
    for (const char* arguments : {"/SCAN /QUIET /FILES:1", "/SCAN /FILES:1"}) {
        if (tree.exists("pc/SNT/PC1/D930504.SNT")) tree.remove("pc/SNT/PC1/D930504.SNT");
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments;
        EXPECT_EQ(run.out, deleteWarning) << arguments;
        EXPECT_EQ(trackerFiles(), (std::vector<std::string>{"D930101.SNT", "D930504.SNT"}))
            << arguments;
    }
}

// With no terminal the question whether to create the tracker directory cannot be answered:
// its window's text goes to standard error, without the background, and the run ends with 2.
TEST_F(UnattendedScan, AMissingTrackerDirectoryWithNoTerminalEndsWithCodeTwo) {
    tree.remove("pc/SNT/PC1");
    for (const char* arguments : {"/SCAN", "/SCAN /QUIET"}) {
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("C:\\SNT\\PC1\\"), std::string::npos) << arguments << run.err;
        EXPECT_EQ(run.err.find("\u2591"), std::string::npos) << arguments << run.err; // ░
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << arguments;
        EXPECT_FALSE(tree.exists("pc/SNT/PC1")) << arguments;
    }
}

// Escape during the scan: no tracker file, but the old files deleted before it stay deleted.
TEST(UnattendedScanStopped, TheRotationRunsBeforeTheScanAndStays) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    tree.writeFile("SNT/PC1/D930101.SNT");
    tree.writeFile("SNT/PC1/D930102.SNT");
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    program->commandLine.keepCount = 2;
    program->scan.escapeCheckInterval = {};
    test::WatchingUser user(program->bios, {});
    user.onLook = [&](Keyboard& keyboard) {
        if (program->scan.directoryTable.exists() && keyboard.empty())
            keyboard.push(DecodedKey{test::key::escape, 0});
    };
    runUnattendedScan(*program);
    EXPECT_EQ(tree.list("SNT/PC1"), std::vector<std::string>{"D930102.SNT"});
    EXPECT_FALSE(program->scan.directoryTable.exists());
    EXPECT_FALSE(program->scan.fileTable.exists());
    EXPECT_EQ(user.unanswered, 0);
}

} // namespace
} // namespace snt
