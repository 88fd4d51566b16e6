// The daily report's own steps, in one program: the file before today's opened once today's is
// written, then compared after the rotation.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "report/daily_report.h"
#include "shell/command_contexts.h"
#include "shell/no_terminal_advice.h"
#include "shell/program.h"
#include "shell/unattended_scan.h"
#include "support/temp_tree.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_fixture.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace snt {
namespace {

using test::localTime;

using test::dosDate;
using test::dosTime;

class DailyReportSteps : public ::testing::Test {
protected:
    DailyReportSteps() {
        test::makeDirectories(tree, "pc/DOCS");
        test::makeDirectories(tree, "store/SNT/PC1");
        tree.makeDirectory("store/RPT");
        tree.writeFile("pc/DOCS/LETTER.TXT", "Dear");
        // No read-ahead threads: a test forks.
        program = test::makeProgram(tree, "C=" + tree.path("pc") + ";D=" + tree.path("store"),
                                    {"SNT_THREADS=0"});
        ConfigurationRecord& record = program->configuration.record;
        record.setText(ConfigField::ReportDirectory, "D:\\RPT\\");
        record.setText(ConfigField::PcName, "PC1");
        record.setText(ConfigField::ExcludeDrives, "D");
        program->configuration.options = {1, 1, 1, 1, 0, 59};
        program->flags.quietMode = 1;
    }
    // A scan of the drives written as a tracker file of the PC, stamped `modified`; the tables
    // stay for the report.
    void scanAndWrite(const std::string& name, std::int64_t modified) {
        for (RecordTable* table : {&program->scan.directoryTable, &program->scan.fileTable})
            if (table->exists()) program->recordTables.freeTable(*table);
        StopSignal stop(program->bios);
        ASSERT_EQ(scanDrives(scanContext(*program, stop)), ScanResult::Completed);
        finishScan(program->scan, program->screen, program->flags.quietMode != 0);
        ASSERT_TRUE(writeTrackerFile(trackerFileContext(*program), "D:\\SNT\\PC1\\" + name,
                                     program->scan.directoryTable, program->scan.fileTable));
        tree.setModified("store/SNT/PC1/" + name, modified);
    }

    test::TempTree tree;
    std::unique_ptr<Program> program;
};

// Dated by today's file, as a comparison of two tracker files is, whatever the clock says (a long
// scan ends minutes after the file was stamped); the older file, deleted by the rotation once it
// was opened, is compared all the same.
TEST_F(DailyReportSteps, TheReportIsDatedByTodaysFileAndTheOlderIsComparedThoughDeleted) {
    scanAndWrite("D940504.SNT", localTime(1994, 5, 4, 9, 0));
    tree.writeFile("pc/DOCS/NEW.TXT", "new");
    scanAndWrite("D940505.SNT", localTime(1994, 5, 5, 9, 58));
    {
        StopSignal stop(program->bios);
        DailyReport daily(dailyReportContext(*program, stop));
        daily.openOlder("D:\\SNT\\PC1\\", "D940505.SNT", dosDate(1994, 5, 5), dosTime(9, 58));
        tree.remove("store/SNT/PC1/D940504.SNT"); // what /FILES:1 does next
        const DailyReportResult& result = daily.write();
        EXPECT_EQ(result.end, DailyReportEnd::Written);
        EXPECT_EQ(result.olderName, "D940504.SNT");
        EXPECT_EQ(result.added, 1u);
        EXPECT_EQ(result.modified + result.missing, 0u);
    }
    const std::string report = tree.readFile("store/RPT/HARDDRIV.RPT");
    EXPECT_NE(report.find(" As Of: 05/05/94 at 09:58    PC1               Tracker Date: 05/04/94 "
                          "at 09:00"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("NEW.TXT"), std::string::npos);
    // Everything given back.
    EXPECT_FALSE(program->report.comparison.trackerDirectories.exists());
    EXPECT_EQ(program->report.comparison.trackerHandle, 0);
}

// The disk fills up while the report is written, with no terminal: the notice's text, then what
// to do, and code 8; today's tracker file stays written. Runs in a child process.
[[noreturn]] void reportOntoAFullDisk(Program& program) {
    adviseWhereNoKeyCanCome(program);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{12000, 12000}; // room for today's tracker file, not for the report
    setrlimit(RLIMIT_FSIZE, &limit);
    runUnattendedScan(program);
    std::exit(100); // not reached: the report's stop ends the program
}

TEST_F(DailyReportSteps, AReportCutShortByAFullDiskSaysWhatToDoAndEndsWithEight) {
    scanAndWrite("D930503.SNT", localTime(1993, 5, 3, 10, 0));
    for (int f = 0; f < 200; ++f) // 200 new files: a report of some 50,000 bytes
        tree.writeFile("pc/DOCS/F" + std::to_string(f) + ".TXT", "x");
    for (RecordTable* table : {&program->scan.directoryTable, &program->scan.fileTable})
        program->recordTables.freeTable(*table);
    ConfigurationRecord& record = program->configuration.record;
    record.setText(ConfigField::ScanDirectory, "D:\\SNT");
    program->commandLine.commandOptions[optionReport].given = 1;
    EXPECT_EXIT(reportOntoAFullDisk(*program), ::testing::ExitedWithCode(8),
                "SNT: Make room on the report's drive, then compare the two tracker files with "
                "Determine Drive Changes \\(menu D\\): today's run has made today's tracker "
                "file.\n$");
    EXPECT_TRUE(tree.exists("store/SNT/PC1/D930504.SNT"));
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
}

} // namespace
} // namespace snt
