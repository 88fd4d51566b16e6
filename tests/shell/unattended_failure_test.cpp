// Every way the unattended scan can fail to write today's tracker file: nothing written, no old
// file deleted, one line on standard error that names what it is about, and exit code 3, also
// with /QUIET, so that cron and systemd see the failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "shell/program.h"
#include "shell/unattended_scan.h"
#include "support/dos_fixture.h"
#include "support/temp_tree.h"
#include "tracker/scan_fixture.h"
#include "tracker/tracker_lock.h"

namespace snt {
namespace {

struct Failure {
    std::string name;
    std::function<void(test::TempTree&)> prepare;
    std::vector<std::uint16_t> keys; // what the user answers
    std::string line;                // on standard error, without its line end
    bool loadsConfiguration = false; // SNT.CFG read first, as at every start
};

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UnattendedScanFailures, EachWritesNothingDeletesNothingSaysWhatInOneLineAndEndsWithThree) {
    const std::string notThere = "SNT: No tracker file written: the tracker directory "
                                 "C:\\SNT\\PC1\\ is not there (snt /SCAN in a terminal offers to "
                                 "make it).";
    const Failure failures[] = {
        {"the tracker directory missing, not to be made",
         [](test::TempTree& tree) { tree.makeDirectory("SNT"); },
         {test::typed('N')},
         notThere},
        {"the tracker directory cannot be made",
         [](test::TempTree& tree) { tree.writeFile("SNT", "a file where a directory goes"); },
         {test::typed('Y')},
         notThere},
        {"the file cannot be written",
         [](test::TempTree& tree) {
             test::makeDirectories(tree, "SNT/PC1/D930504.$$$"); // where its bytes would go
         },
         {},
         "SNT: No tracker file written: C:\\SNT\\PC1\\D930504.SNT could not be written in full; "
         "no old tracker file was deleted."},
        {"another run writing there",
         [](test::TempTree& tree) { test::makeDirectories(tree, "SNT/PC1"); },
         {},
         "SNT: No tracker file written: another scan is writing in C:\\SNT\\PC1\\ now."},
        {"the configuration's directories missing, its dialog left",
         [](test::TempTree& tree) {
             test::makeDirectories(tree, "SNT/PC1");
             tree.writeFile("SNT.CFG",
                            test::configurationFile({"C:\\NOWHERE", "C:\\", "PC1", "", "", "", "Y",
                                                     "59", "Y", "Y", "Y", "Y"}));
         },
         {test::key::enter, test::key::escape}, // the notice, then Escape on the dialog
         "SNT: No tracker file written: the configuration's directories cannot be used (the "
         "configuration dialog was left).",
         true},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        test::TempTree tree;
        failure.prepare(tree);
        const bool hasDirectory = tree.exists("SNT/PC1");
        if (hasDirectory) {
            tree.writeFile("SNT/PC1/D930101.SNT");
            tree.writeFile("SNT/PC1/D930102.SNT");
        }
        const std::vector<std::string> before =
            hasDirectory ? sorted(tree.list("SNT/PC1")) : std::vector<std::string>{};
        std::unique_ptr<Program> program = test::makeProgram(tree);
        ConfigurationRecord& record = program->configuration.record;
        record.setText(ConfigField::ScanDirectory, "C:\\SNT");
        record.setText(ConfigField::PcName, "PC1");
        program->flags.quietMode = 1;
        program->commandLine.keepCount = 1;
        test::WatchingUser user(program->bios, failure.keys);
        // The other run, in this process through a DOS of its own: the lock holds all the same.
        auto other = test::makeDos({"SNT_DRIVES=C=" + tree.root()}, tree.root());
        TrackerDirectoryLock writing(*other);
        if (failure.name == "another run writing there") {
            ASSERT_EQ(writing.take("C:\\SNT\\PC1\\"), TrackerLock::Taken);
        }

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code =
            failure.loadsConfiguration ? runConfiguredScan(*program) : runUnattendedScan(*program);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 3);
        EXPECT_EQ(err, failure.line + "\r\n");
        EXPECT_EQ(out, "");
        EXPECT_TRUE(user.scriptUsedUp());
        EXPECT_EQ(user.unanswered, 0);
        if (hasDirectory) {
            std::vector<std::string> after = sorted(tree.list("SNT/PC1"));
            std::erase(after, "SNT.LCK");     // the other run's
            std::erase(after, "D930504.$$$"); // in the way, and left alone
            std::vector<std::string> expected = before;
            std::erase(expected, "D930504.$$$");
            EXPECT_EQ(after, expected);
        } else {
            EXPECT_FALSE(tree.exists("SNT/PC1"));
        }
    }
}

// More directories than a tracker file can number: nothing written or deleted, and code 3.
TEST(UnattendedScanLimit, OverSixtyFiveThousandDirectoriesWriteNothingAndEndWithThree) {
    test::TempTree tree("/dev/shm");
    test::makeDirectories(tree, "SNT/PC1");
    tree.writeFile("SNT/PC1/D930101.SNT");
    test::makeTooManyDirectories(tree);
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    program->flags.quietMode = 1;
    program->commandLine.keepCount = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runUnattendedScan(*program), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SNT: No tracker file written: the drives hold over 65,535 directories; exclude "
              "drives or map fewer. No old tracker file was deleted.\r\n");
    EXPECT_EQ(tree.list("SNT/PC1"), std::vector<std::string>{"D930101.SNT"});
}

} // namespace
} // namespace snt
