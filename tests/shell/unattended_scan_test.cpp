// The unattended scan run as cron or a systemd timer runs it (unattended_fixture.h): what it
// writes, what it deletes and its exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "config/configuration_fixture.h"
#include "shell/command_contexts.h"
#include "shell/unattended_fixture.h"
#include "shell/unattended_scan.h"
#include "support/dos_fixture.h"
#include "support/permission_checks.h"
#include "support/temp_tree.h"
#include "tracker/scan_fixture.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_lock.h"

namespace snt {
namespace {

constexpr std::string_view alreadyScanned =
    "SNT: No Drive Scan Performed. Drives already scanned today. \r\n";
constexpr std::string_view deleteWarning = " Warning: SNT unable to delete old tracker file\r\n";

using test::ScanRun;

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
    // Starts the run in the tree's directory pc, its output and error into the files named by
    // `tag`, on 4 May 1993 with C: the tree's pc.
    pid_t start(const std::string& arguments, const std::string& tag = "") const {
        return test::startProgram(tree, "pc", arguments,
                                  {"SNT_CLOCK=1993-05-04 10:00", "SNT_DRIVES=C=" + tree.path("pc")},
                                  tag);
    }
    ScanRun finish(pid_t pid, const std::string& tag = "") const {
        return test::finishProgram(tree, pid, tag);
    }
    ScanRun scan(const std::string& arguments) { return finish(start(arguments)); }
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

// A read-only old file: the warning even with /QUIET, and standard error names the file; the
// others deleted, the scan made. With /REPORT standard output is the report's, and the name alone
// tells.
TEST_F(UnattendedScan, AnOldFileThatCannotBeDeletedIsWarnedOfAndTheScanStillRuns) {
    tree.writeFile("pc/SNT/PC1/D930101.SNT");
    tree.writeFile("pc/SNT/PC1/D930102.SNT");
    tree.makeReadOnly("pc/SNT/PC1/D930101.SNT");
    const std::string named = "SNT: The old tracker file C:\\SNT\\PC1\\D930101.SNT (" +
                              tree.path("pc/SNT/PC1/D930101.SNT") + ") could not be deleted.";
    for (const char* arguments : {"/SCAN /QUIET /FILES:1", "/SCAN /FILES:1"}) {
        if (tree.exists("pc/SNT/PC1/D930504.SNT")) tree.remove("pc/SNT/PC1/D930504.SNT");
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments;
        EXPECT_EQ(run.out, deleteWarning) << arguments;
        EXPECT_EQ(run.err, named + "\r\n") << arguments;
        EXPECT_EQ(trackerFiles(), (std::vector<std::string>{"D930101.SNT", "D930504.SNT"}))
            << arguments;
    }
    tree.remove("pc/SNT/PC1/D930504.SNT");
    const ScanRun reported = scan("/SCAN /QUIET /FILES:1 /REPORT");
    EXPECT_EQ(reported.err, named + "\n");
    EXPECT_EQ(reported.out.find("Warning"), std::string::npos) << reported.out;
}

// With no terminal the question whether to create the tracker directory cannot be answered:
// its window's text goes to standard error, without the background, then what to do, and the
// run ends with 2.
TEST_F(UnattendedScan, AMissingTrackerDirectoryWithNoTerminalEndsWithCodeTwo) {
    tree.remove("pc/SNT/PC1");
    for (const char* arguments : {"/SCAN", "/SCAN /QUIET"}) {
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("C:\\SNT\\PC1\\"), std::string::npos) << arguments << run.err;
        const std::size_t last = run.err.rfind('\n', run.err.size() - 2) + 1;
        EXPECT_EQ(run.err.substr(last),
                  "SNT: Nothing can answer this without a terminal: run snt /SCAN once in a "
                  "terminal and answer Y to create the tracker directory, or make it with Create "
                  "Tracker File (menu C).\n")
            << arguments;
        EXPECT_EQ(run.err.find("\u2591"), std::string::npos) << arguments << run.err; // ░
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << arguments;
        EXPECT_FALSE(tree.exists("pc/SNT/PC1")) << arguments;
    }
}

constexpr std::string_view busyLine =
    "SNT: No tracker file written: another scan is writing in C:\\SNT\\PC1\\ now.\r\n";

// Another run holds the tracker directory (this test's process, through the program's own lock):
// the run says so on standard error, writes nothing and deletes nothing, also with /QUIET, and
// ends with 3.
TEST_F(UnattendedScan, AnotherRunWritingThereIsToldAndNothingIsWrittenOrDeleted) {
    for (int day = 1; day <= 8; ++day)
        tree.writeFile("pc/SNT/PC1/D93010" + std::to_string(day) + ".SNT");
    const std::vector<std::string> before = trackerFiles();
    auto other = test::makeDos({"SNT_DRIVES=C=" + tree.path("pc")}, tree.path("pc"));
    TrackerDirectoryLock writing(*other);
    ASSERT_EQ(writing.take("C:\\SNT\\PC1\\"), TrackerLock::Taken);
    for (const char* arguments : {"/SCAN /QUIET", "/SCAN"}) {
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 3) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_EQ(run.err, busyLine) << arguments;
        std::vector<std::string> now = trackerFiles();
        std::erase(now, "SNT.LCK");
        EXPECT_EQ(now, before) << arguments;
    }
    writing.release();
    const ScanRun run = scan("/SCAN /QUIET");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(trackerFiles().size(), 7u);
    EXPECT_TRUE(tree.exists("pc/SNT/PC1/D930504.SNT"));
}

// SNT.CFG beside snt.cfg: with no terminal the run says so on standard error before anything
// else, before the text of a window it cannot show.
TEST_F(UnattendedScan, SntCfgTwiceInDifferentCasesIsSaidFirstOnStandardError) {
    tree.writeFile("pc/snt.cfg", tree.readFile("pc/SNT.CFG"));
    const ScanRun run = scan("/SCAN /QUIET");
    EXPECT_EQ(
        run.err.substr(0, run.err.find('\n') + 1),
        "SNT: C:\\ holds SNT.CFG twice, in names that differ only in case (SNT.CFG, snt.cfg): "
        "keep one of them.\r\n")
        << run.err;
}

// What a file of today must be: whole, read back to its last line.
void expectWholeTrackerFile(const test::TempTree& tree) {
    std::unique_ptr<Program> reader = test::makeProgram(tree, "C=" + tree.path("pc"));
    RecordTable directories{directoryEntrySize, 10}, files{fileEntrySize, 18};
    reader->recordTables.createTable(directories);
    reader->recordTables.createTable(files);
    const TrackerDirectories section = readTrackerDirectories(
        trackerFileContext(*reader), "C:\\SNT\\PC1\\D930504.SNT", directories);
    EXPECT_EQ(section.result, TrackerRead::Read);
    if (section.result == TrackerRead::Read) {
        EXPECT_EQ(
            readTrackerFiles(trackerFileContext(*reader), section.handle, section.count, files),
            TrackerRead::Read);
    }
    EXPECT_GT(files.recordCount, 1000u);
    if (section.handle != 0) reader->dos.closeFile(section.handle);
    reader->recordTables.freeTable(directories);
    reader->recordTables.freeTable(files);
}

// Two runs started together, or one a few milliseconds after the other, as a cron job and a
// timer do: one file of today, whole; no temporary file or lock file left; the second run either
// finds today's file (code 0) or says that the other is writing (code 3).
TEST_F(UnattendedScan, RunsThatMeetNeverCorruptNorLoseTheDaysFile) {
    for (int d = 0; d < 20; ++d) {
        tree.makeDirectory("pc/D" + std::to_string(d));
        for (int f = 0; f < 100; ++f)
            tree.writeFile("pc/D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT", "x");
    }
    constexpr useconds_t gaps[] = {0, 0, 5000, 10000, 20000, 50000};
    for (int round = 0; round < 18; ++round) {
        if (tree.exists("pc/SNT/PC1/D930504.SNT")) tree.remove("pc/SNT/PC1/D930504.SNT");
        const pid_t first = start("/SCAN /QUIET", "1");
        ::usleep(gaps[round % 6]);
        const pid_t second = start("/SCAN /QUIET", "2");
        const ScanRun runs[] = {finish(first, "1"), finish(second, "2")};
        for (const ScanRun& run : runs) {
            EXPECT_EQ(run.out, "") << round;
            EXPECT_TRUE((run.exitCode == 0 && run.err.empty()) ||
                        (run.exitCode == 3 && run.err == busyLine))
                << round << ": " << run.exitCode << " " << run.err;
        }
        EXPECT_EQ(trackerFiles(), std::vector<std::string>{"D930504.SNT"}) << round;
        expectWholeTrackerFile(tree);
    }
}

// A run ended by a signal at any moment: today's file is whole or not there; the old files are
// all there, or today's is and the rotation is done; no temporary file or lock file is left.
TEST_F(UnattendedScan, ASignalAtAnyMomentLeavesNoHalfFileAndDeletesNothingForNothing) {
    for (int f = 0; f < 3000; ++f)
        tree.writeFile("pc/DOCS/F" + std::to_string(f) + ".TXT", "x");
    const std::vector<std::string> old = {"D930101.SNT", "D930102.SNT", "D930103.SNT"};
    for (int round = 0; round < 12; ++round) {
        for (const std::string& name : old)
            if (!tree.exists("pc/SNT/PC1/" + name)) tree.writeFile("pc/SNT/PC1/" + name);
        if (tree.exists("pc/SNT/PC1/D930504.SNT")) tree.remove("pc/SNT/PC1/D930504.SNT");
        const pid_t run = start("/SCAN /QUIET /FILES:2");
        ::usleep(static_cast<useconds_t>(round) * 5000); // 0 to 55 ms into the run
        ::kill(run, round % 2 ? SIGTERM : SIGHUP);
        finish(run);
        const std::vector<std::string> left = trackerFiles();
        if (tree.exists("pc/SNT/PC1/D930504.SNT")) {
            EXPECT_EQ(left, (std::vector<std::string>{"D930103.SNT", "D930504.SNT"})) << round;
            expectWholeTrackerFile(tree);
        } else {
            EXPECT_EQ(left, old) << round;
        }
    }
}

// Escape during the scan: no tracker file, and the old files all stay; the run says so.
TEST(UnattendedScanStopped, AStoppedScanDeletesNothingAndSaysSo) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    tree.writeFile("SNT/PC1/D930101.SNT");
    tree.writeFile("SNT/PC1/D930102.SNT");
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    program->commandLine.keepCount = 2;
    program->escapeCheckInterval = {};
    test::WatchingUser user(program->bios, {});
    user.onLook = [&](Keyboard& keyboard) {
        if (program->scan.directoryTable.exists() && keyboard.empty())
            keyboard.push(DecodedKey{test::key::escape, 0});
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runUnattendedScan(*program), 0); // the user's own stop: no failure
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SNT: The scan was stopped: no tracker file written, no old one deleted.\r\n");
    EXPECT_EQ(tree.list("SNT/PC1").size(), 2u);
    EXPECT_TRUE(tree.exists("SNT/PC1/D930101.SNT"));
    EXPECT_TRUE(tree.exists("SNT/PC1/D930102.SNT"));
    EXPECT_FALSE(program->scan.directoryTable.exists());
    EXPECT_FALSE(program->scan.fileTable.exists());
    EXPECT_EQ(user.unanswered, 0);
}

// Directories that cannot be read: how many, and the first few by their host paths, on standard
// error also with /QUIET; the file is written all the same.
TEST(UnattendedScanUnreadable, TheDirectoriesThatCouldNotBeReadAreCountedAndTheFirstNamed) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    const std::vector<std::string> locked = {"A", "B", "C", "D"};
    for (const std::string& name : locked) {
        tree.makeDirectory(name);
        tree.writeFile(name + "/F.TXT");
    }
    // No read-ahead threads, which would keep root's overrides of the permission checks.
    std::unique_ptr<Program> program = test::makeProgram(tree, "", {"SNT_THREADS=0"});
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    for (const std::string& name : locked)
        ASSERT_EQ(::chmod(tree.path(name).c_str(), 0), 0);
    std::string err;
    int code = -1;
    {
        test::PermissionChecks checks;
        ASSERT_TRUE(checks.inForce());
        ::testing::internal::CaptureStderr();
        code = runUnattendedScan(*program);
        err = ::testing::internal::GetCapturedStderr();
    }
    for (const std::string& name : locked)
        ::chmod(tree.path(name).c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tree.exists("SNT/PC1/D930504.SNT"));
    const std::string said =
        "SNT: Warning: 4 directories could not be read; their files are not recorded: ";
    ASSERT_EQ(err.substr(0, said.size()), said) << err;
    const std::string end = ", and 1 more.\r\n";
    ASSERT_EQ(err.substr(err.size() - end.size()), end) << err;
    // Three host paths of the four, each once.
    std::string named = err.substr(said.size(), err.size() - said.size() - end.size()) + ", ";
    int found = 0;
    for (const std::string& name : locked) {
        const std::string path = tree.path(name) + ", ";
        if (const std::size_t at = named.find(path); at != std::string::npos) {
            named.erase(at, path.size());
            ++found;
        }
    }
    EXPECT_EQ(found, 3) << err;
    EXPECT_EQ(named, "") << err;
}

// A file that cannot be written (the disk fills up): the old files all stay, and the run says
// so, also with /QUIET. Runs in a child process: the run's exit code when all is as it must be.
int scanOntoAFullDisk(const test::TempTree& tree) {
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    program->commandLine.keepCount = 1;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000}; // a file size limit stands in for the full disk
    setrlimit(RLIMIT_FSIZE, &limit);
    const int code = runUnattendedScan(*program);
    std::vector<std::string> left = tree.list("SNT/PC1");
    std::sort(left.begin(), left.end());
    return left == std::vector<std::string>{"D930101.SNT", "D930102.SNT"} ? code : 100;
}

TEST(UnattendedScanFailed, AFileThatCannotBeWrittenDeletesNothingAndSaysSo) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    tree.writeFile("SNT/PC1/D930101.SNT");
    tree.writeFile("SNT/PC1/D930102.SNT");
    for (int f = 0; f < 100; ++f) // more than the 1,000 bytes the disk takes
        tree.writeFile("F" + std::to_string(f) + ".TXT");
    EXPECT_EXIT(
        std::exit(scanOntoAFullDisk(tree)), ::testing::ExitedWithCode(3),
        "^SNT: No tracker file written: C:\\\\SNT\\\\PC1\\\\D930504.SNT could not be written "
        "in full; no old tracker file was deleted.\r\n$");
}

} // namespace
} // namespace snt
