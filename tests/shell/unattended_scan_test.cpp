// The unattended scan run as cron or a systemd timer runs it: the real program in a session of
// its own (setsid), so that it has no terminal, its standard output and error kept byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "config/configuration_fixture.h"
#include "shell/unattended_scan.h"
#include "support/dos_fixture.h"
#include "support/temp_tree.h"
#include "tracker/scan_fixture.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_lock.h"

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
    // Starts the run in a session of its own, with no terminal, in the tree's directory pc, its
    // output and error into the files named by `tag`.
    pid_t start(const std::string& arguments, const std::string& tag = "") const {
        std::vector<std::string> words = {SNT_PROGRAM};
        for (std::size_t at = 0; at < arguments.size();) {
            const std::size_t end = std::min(arguments.find(' ', at), arguments.size());
            words.push_back(arguments.substr(at, end - at));
            at = end + 1;
        }
        // The test's own environment, as a shell would pass it on, with the PC's settings.
        std::vector<std::string> environment = {"SNT_PATH=", "XDG_DATA_HOME=" + tree.path("home"),
                                                "XDG_CONFIG_HOME=" + tree.path("config"),
                                                "SNT_CLOCK=1993-05-04 10:00",
                                                "SNT_DRIVES=C=" + tree.path("pc")};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text(*variable);
            const std::string name = text.substr(0, text.find('='));
            if (name != "SNT_PATH" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME" &&
                name != "SNT_CLOCK" && name != "SNT_DRIVES")
                environment.push_back(text);
        }
        std::vector<char*> argv, envp;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        const std::string out = tree.path("out" + tag + ".txt");
        const std::string err = tree.path("err" + tag + ".txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, tree.path("pc").c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, SNT_PROGRAM, &actions, &attributes, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return pid;
    }
    ScanRun finish(pid_t pid, const std::string& tag = "") const {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ScanRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = tree.readFile("out" + tag + ".txt");
        run.err = tree.readFile("err" + tag + ".txt");
        return run;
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

constexpr std::string_view busyLine =
    "SNT: No tracker file written: another scan is writing in C:\\SNT\\PC1\\ now.\r\n";

// Another run holds the tracker directory (this test's process, through the program's own lock):
// the run says so, writes nothing and deletes nothing, also with /QUIET.
TEST_F(UnattendedScan, AnotherRunWritingThereIsToldAndNothingIsWrittenOrDeleted) {
    for (int day = 1; day <= 8; ++day)
        tree.writeFile("pc/SNT/PC1/D93010" + std::to_string(day) + ".SNT");
    const std::vector<std::string> before = trackerFiles();
    auto other = test::makeDos({"SNT_DRIVES=C=" + tree.path("pc")}, tree.path("pc"));
    TrackerDirectoryLock writing(*other);
    ASSERT_EQ(writing.take("C:\\SNT\\PC1\\"), TrackerLock::Taken);
    for (const char* arguments : {"/SCAN /QUIET", "/SCAN"}) {
        const ScanRun run = scan(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments;
        EXPECT_EQ(run.out, busyLine) << arguments;
        EXPECT_EQ(run.err, "") << arguments;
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
    const TrackerDirectories section =
        readTrackerDirectories(*reader, "C:\\SNT\\PC1\\D930504.SNT", directories);
    EXPECT_EQ(section.result, TrackerRead::Read);
    if (section.result == TrackerRead::Read) {
        EXPECT_EQ(readTrackerFiles(*reader, section.handle, section.count, files),
                  TrackerRead::Read);
    }
    EXPECT_GT(files.recordCount, 1000u);
    if (section.handle != 0) reader->dos.closeFile(section.handle);
    reader->recordTables.freeTable(directories);
    reader->recordTables.freeTable(files);
}

// Two runs started together, or one a few milliseconds after the other, as a cron job and a
// timer do: one file of today, whole; no temporary file or lock file left; the second run either
// finds today's file or says that the other is writing.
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
            EXPECT_EQ(run.exitCode, 0) << round;
            EXPECT_TRUE(run.out.empty() || run.out == busyLine) << round << run.out;
            EXPECT_EQ(run.err, "") << round;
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
    program->scan.escapeCheckInterval = {};
    test::WatchingUser user(program->bios, {});
    user.onLook = [&](Keyboard& keyboard) {
        if (program->scan.directoryTable.exists() && keyboard.empty())
            keyboard.push(DecodedKey{test::key::escape, 0});
    };
    ::testing::internal::CaptureStderr();
    runUnattendedScan(*program);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SNT: The scan was stopped: no tracker file written, no old one deleted.\r\n");
    EXPECT_EQ(tree.list("SNT/PC1").size(), 2u);
    EXPECT_TRUE(tree.exists("SNT/PC1/D930101.SNT"));
    EXPECT_TRUE(tree.exists("SNT/PC1/D930102.SNT"));
    EXPECT_FALSE(program->scan.directoryTable.exists());
    EXPECT_FALSE(program->scan.fileTable.exists());
    EXPECT_EQ(user.unanswered, 0);
}

// A file that cannot be written (the disk fills up): the old files all stay, and the run says
// so, also with /QUIET. Runs in a child process, 0 when all is as it must be.
int scanOntoAFullDisk(const test::TempTree& tree) {
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    program->commandLine.keepCount = 1;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000}; // a file size limit stands in for the full disk
    setrlimit(RLIMIT_FSIZE, &limit);
    runUnattendedScan(*program);
    std::vector<std::string> left = tree.list("SNT/PC1");
    std::sort(left.begin(), left.end());
    return left == std::vector<std::string>{"D930101.SNT", "D930102.SNT"} ? 0 : 1;
}

TEST(UnattendedScanFailed, AFileThatCannotBeWrittenDeletesNothingAndSaysSo) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    tree.writeFile("SNT/PC1/D930101.SNT");
    tree.writeFile("SNT/PC1/D930102.SNT");
    for (int f = 0; f < 100; ++f) // more than the 1,000 bytes the disk takes
        tree.writeFile("F" + std::to_string(f) + ".TXT");
    EXPECT_EXIT(std::exit(scanOntoAFullDisk(tree)), ::testing::ExitedWithCode(0),
                "^SNT: No tracker file written, so no old tracker file was deleted.\r\n$");
}

} // namespace
} // namespace snt
