#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "report/report_file.h"
#include "report/report_fixture.h"
#include "shell/command_contexts.h"
#include "snt_version.h"

namespace snt {
namespace {

using test::dosDate;
using test::dosTime;
using test::TestFile;
using test::TestSnapshot;

// One line of the file: the text padded to 80 characters, then CR LF.
std::string line(const std::string& text) {
    // The text may have at most 80 characters: the subtraction is unsigned, and a longer text
    // would ask for an enormous run of spaces and throw. With CR LF a line is 82 bytes, the unit
    // of the offsets used below.
    return text + std::string(80 - text.size(), ' ') + "\r\n";
}

// The name in columns 13-24, the path from column 28.
std::string nameLineText(std::string name, const std::string& path) {
    name.resize(12, ' ');
    return line(std::string(13, ' ') + name + "   " + path);
}

// The title screen's row, the program's version in columns 32-36.
const std::string titleLine = line(
    std::string(22, ' ') + "Zuzorezud " + std::string(programVersion.substr(0, 5)) +
    std::string(6 - std::min<std::size_t>(programVersion.size(), 5), ' ') + "Drive Change Report");
const std::string ruleLine = std::string(80, '-') + "\r\n";

// Page 1 opens with a bare line end, later pages with a line end and a form feed. On page 1 the As
// Of line therefore starts at 2 + 82 * 3 = 248, behind the page, title and rule lines, and the
// tests cut it out there.
std::string pageHead(int page, const std::string& asOf) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", page);
    return std::string(page > 1 ? "\r\n\f" : "\r\n") +
           line(std::string(27, ' ') + "- " + number + " -") + titleLine + ruleLine + line(asOf) +
           "\r\n";
}

std::string sectionHead(const std::string& title) {
    return line(title) + "\r\n";
}

class ReportFileTest : public test::ComparisonTest {
protected:
    // The clock starts at this time and runs on, which is why asOfNow() asks the program for the
    // time instead of assuming 09:05.
    ReportFileTest() : ComparisonTest({"SNT_CLOCK=1993-05-04 09:05"}) {
        ConfigurationOptions& options = program->configuration.options;
        options.detailedReport = 1;
        options.pageLength = 59;
        options.reportModified = options.reportNew = options.reportMissing = 1;
        request.reportPath = "C:\\HARDDRIV.RPT";
        request.chosen = {"D930503A.SNT", "93/05/03", "08:00"};
        // A name of one space means that there is no second tracker file: the report is then dated
        // by the clock and names "Drive Scan" as its source.
        request.second = {" ", "", ""};
        request.pcName = "PC1";
    }

    void setSections(bool modified, bool added, bool missing) {
        ConfigurationOptions& options = program->configuration.options;
        options.reportModified = modified ? 1 : 0;
        options.reportNew = added ? 1 : 0;
        options.reportMissing = missing ? 1 : 0;
    }

    std::string write() {
        EXPECT_TRUE(writeReport(reportContext(*program, *stop), request));
        EXPECT_EQ(program->screen.savedAreas(), 0u); // the progress window came down
        return tree.readFile("HARDDRIV.RPT");
    }

    // The "As Of" line of a report made now against D930503A.SNT.
    std::string asOfNow() {
        DosTime now = program->dos.getTime();
        char time[16];
        std::snprintf(time, sizeof time, "%02u:%02u", unsigned{now.hour}, unsigned{now.minute});
        return std::string(" As Of: 05/04/93 at ") + time +
               "    PC1               Tracker Date: 05/03/93 at 08:00";
    }

    // The count is stored as two bytes, low byte first. It stays readable after the progress
    // window is gone and starts again from 0 with the next report.
    std::uint16_t progressCount() const {
        return readLe16(program->report.progress.entryCount.data());
    }

    ReportRequest request;
};

TEST_F(ReportFileTest, OneDetailedModifiedEntryByteForByte) {
    setSections(true, false, false);
    comparison().compareAttributes = 1;
    // The number after the name is the one-based place of the directory in the list, so 2 is
    // C:\DOS\. The seconds of 09:05:30 do not appear in the report, and attribute 0x03 prints as
    // HR.
    prepare({{"C:\\", "C:\\DOS\\"}, {{"PROG.EXE", 2, 0x20, dosTime(8, 0), dosDate(1993, 5, 3), 0}}},
            {{"C:\\", "C:\\DOS\\"},
             {{"PROG.EXE", 2, 0x03, dosTime(9, 5, 30), dosDate(1993, 5, 4), 1'234'567}}});
    std::string before = asOfNow();
    std::string report = write();
    std::string after = asOfNow(); // the clock may have passed a minute meanwhile
    auto expected = [](const std::string& asOf) {
        return pageHead(1, asOf) + sectionHead(" =======> Modified Files <======= ") +
               "-- Modified: " + std::string(67, '-') + "\r\n" +
               nameLineText("PROG.EXE", "C:\\DOS\\") +
               line(std::string(26, ' ') + "Current:   93/05/04  09:05    HR   1,234,567") +
               line(std::string(26, ' ') + "    Was:   93/05/03  08:00  A              0");
    };
    EXPECT_TRUE(report == expected(before) || report == expected(after)) << report;
    EXPECT_EQ(progressCount(), 1);
}

// Sixty modified files, F00.TXT to F59.TXT, and the number of entries on each page.
class ReportPagingTest : public ReportFileTest {
protected:
    std::vector<int> entriesPerPage(bool detailed) {
        program->configuration.options.detailedReport = detailed ? 1 : 0;
        setSections(true, false, false);
        TestSnapshot older{{"C:\\"}, {}}, newer{{"C:\\"}, {}};
        for (int i = 0; i < 60; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.TXT", i);
            older.files.push_back({name, 1, 0x20, dosTime(8, 0), dosDate(1993, 5, 3), 10});
            newer.files.push_back({name, 1, 0x20, dosTime(8, 0), dosDate(1993, 5, 3), 11});
        }
        prepare(older, newer);
        report = write();
        std::vector<int> counts;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = report.find('\f', start);
            std::string page = report.substr(start, end == std::string::npos ? end : end - start);
            // No page holds more lines than the page length, the line end before the next
            // page's form feed counted on it.
            std::size_t lines = 0;
            for (std::size_t at = page.find("\r\n"); at != std::string::npos;
                 at = page.find("\r\n", at + 2))
                ++lines;
            EXPECT_LE(lines, 59u) << "page " << counts.size() + 1;
            int entries = 0;
            for (std::size_t at = page.find("F"); at != std::string::npos;
                 at = page.find("F", at + 1))
                if (page.compare(at + 3, 4, ".TXT") == 0) ++entries;
            counts.push_back(entries);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(progressCount(), 60);
        return counts;
    }

    std::string report;
};

// The entry that starts a page is counted on it: every page holds twelve.
TEST_F(ReportPagingTest, DetailedAtPageLength59TwelveOnEveryPage) {
    EXPECT_EQ(entriesPerPage(true), (std::vector<int>{12, 12, 12, 12, 12}));
    // Page 2 begins with a line end and a form feed, then its page line.
    std::size_t feed = report.find('\f');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_EQ(report.substr(feed - 2, 3), "\r\n\f");
    EXPECT_EQ(report.substr(feed + 1, 82), line(std::string(27, ' ') + "- 0002 -"));
    // Every page repeats the title block and the section title.
    std::string page2 = report.substr(feed - 2, report.find('\f', feed + 1) - feed + 2);
    EXPECT_EQ(page2.substr(0, 3 + 82 * 5 + 4),
              pageHead(2, report.substr(2 + 82 * 3, 80)) +
                  sectionHead(" =======> Modified Files <======= "));
    EXPECT_EQ(report.back(), '\n'); // no form feed after the last page
}

TEST_F(ReportPagingTest, NotDetailedFortyEightOnThePage) {
    // An entry is its name line alone here, so 48 entries take as many lines as the 12 detailed
    // ones on page 1 of the test above.
    EXPECT_EQ(entriesPerPage(false), (std::vector<int>{48, 12}));
}

class ReportSectionsTest : public ReportFileTest {
protected:
    // One file for each outcome: GONE.TXT is only on the older side, NEW.COM only on the newer,
    // CHANGED.EXE has another time, and SAME.TXT is equal on both and must not be listed.
    void prepareOneOfEach() {
        prepare({{"C:\\"}, {{"GONE.TXT", 1}, {"SAME.TXT", 1}, {"CHANGED.EXE", 1, 0x20, 1}}},
                {{"C:\\"}, {{"NEW.COM", 1}, {"SAME.TXT", 1}, {"CHANGED.EXE", 1, 0x20, 2}}});
    }
};

TEST_F(ReportSectionsTest, OnlyNewFilesMakesOnePageOfOneSection) {
    setSections(false, true, false);
    program->configuration.options.detailedReport = 0;
    prepareOneOfEach();
    std::string report = write();
    // The As Of line is taken from the report itself, because the clock may move on while the test
    // runs. Its wording is checked elsewhere.
    auto head = [](const std::string& report) {
        return pageHead(1, report.substr(2 + 82 * 3, 80)) +
               sectionHead(" =======> New Files <============ ");
    };
    EXPECT_EQ(report, head(report) + nameLineText("NEW.COM", "C:\\"));
    // Without differences the page header and the section title are still there.
    prepare({{"C:\\"}, {{"SAME.TXT", 1}}}, {{"C:\\"}, {{"SAME.TXT", 1}}});
    report = write();
    EXPECT_EQ(report, head(report));
    EXPECT_EQ(progressCount(), 0);
}

TEST_F(ReportSectionsTest, AllThreeFlagsClearLeaveAnEmptyFile) {
    setSections(false, false, false);
    // No comparison is prepared, as a report without sections does not need one. The old text must
    // go nevertheless: the file is created anew and stays empty, without even a page head.
    tree.writeFile("HARDDRIV.RPT", "an older report");
    EXPECT_EQ(write(), "");
}

TEST_F(ReportSectionsTest, TheThreeSectionsInTheirOrderEachOnItsOwnPage) {
    program->configuration.options.detailedReport = 0;
    prepareOneOfEach();
    std::string report = write();
    std::string asOf = report.substr(2 + 82 * 3, 80);
    // A section starts a new page although the one before has plenty of room, and the page numbers
    // run on through the sections.
    EXPECT_EQ(report, pageHead(1, asOf) + sectionHead(" =======> Modified Files <======= ") +
                          nameLineText("CHANGED.EXE", "C:\\") + pageHead(2, asOf) +
                          sectionHead(" =======> New Files <============ ") +
                          nameLineText("NEW.COM", "C:\\") + pageHead(3, asOf) +
                          sectionHead(" =======> Missing Files <======== ") +
                          nameLineText("GONE.TXT", "C:\\"));
    // The count adds up over the sections: one changed, one new and one missing file.
    EXPECT_EQ(progressCount(), 3);
    std::string source(program->report.progress.sourceName.begin(),
                       program->report.progress.sourceName.begin() + 14);
    EXPECT_EQ(source, "Drive Scan    ");
}

TEST_F(ReportSectionsTest, ExecutablesOnly) {
    program->configuration.options.detailedReport = 0;
    comparison().executablesOnly = 1;
    prepareOneOfEach();
    std::string report = write();
    // The filter goes by the extension and covers the three sections alike: EXE and COM stay, and
    // GONE.TXT is neither listed nor counted.
    EXPECT_NE(report.find("CHANGED.EXE"), std::string::npos);
    EXPECT_NE(report.find("NEW.COM"), std::string::npos);
    EXPECT_EQ(report.find("GONE.TXT"), std::string::npos);
    EXPECT_EQ(progressCount(), 2);
    // Differences in other files only: no entries at all, and the count stays 0.
    prepare({{"C:\\"}, {{"README", 1}, {"NOTES.TXT", 1, 0x20, 1}}},
            {{"C:\\"}, {{"A.EX", 1}, {"NOTES.TXT", 1, 0x20, 2}}});
    report = write();
    for (const char* name : {"README", "NOTES.TXT", "A.EX"})
        EXPECT_EQ(report.find(name), std::string::npos) << name;
    EXPECT_EQ(progressCount(), 0);
}

TEST_F(ReportSectionsTest, ASecondTrackerFileDatesTheReport) {
    // With a second tracker file its date and time replace the clock's in the As Of line, so the
    // whole line can be compared without allowing for a passing minute.
    request.second = {"D930510A.SNT", "93/05/10", "17:30"};
    program->configuration.options.detailedReport = 0;
    prepareOneOfEach();
    std::string report = write();
    EXPECT_EQ(
        report.substr(2 + 82 * 3, 82),
        line(" As Of: 05/10/93 at 17:30    PC1               Tracker Date: 05/03/93 at 08:00"));
    std::string source(program->report.progress.sourceName.begin(),
                       program->report.progress.sourceName.begin() + 14);
    EXPECT_EQ(source, "D930510A.SNT  ");
}

// At the usual rate of looking at the keyboard too: the first entry looks at once.
TEST_F(ReportSectionsTest, EscapeEndsThePassAndLaterSectionsKeepOnlyTheirHeaders) {
    program->configuration.options.detailedReport = 0;
    for (std::chrono::nanoseconds interval :
         {std::chrono::nanoseconds(0), std::chrono::nanoseconds(StopSignal::usualInterval)}) {
        stop = std::make_unique<StopSignal>(program->bios, interval);
        program->bios.discardWaitingKeys();
        keyboard->keys().typeAhead(0x011B); // waiting before the report starts
        prepare({{"C:\\"}, {{"A.TXT", 1, 0x20, 1}, {"B.TXT", 1, 0x20, 1}, {"GONE.TXT", 1}}},
                {{"C:\\"}, {{"A.TXT", 1, 0x20, 2}, {"B.TXT", 1, 0x20, 2}, {"NEW.TXT", 1}}});
        std::string report = write();
        std::string asOf = report.substr(2 + 82 * 3, 80);
        EXPECT_EQ(report, pageHead(1, asOf) + sectionHead(" =======> Modified Files <======= ") +
                              nameLineText("A.TXT", "C:\\") + pageHead(2, asOf) +
                              sectionHead(" =======> New Files <============ ") +
                              pageHead(3, asOf) +
                              sectionHead(" =======> Missing Files <======== "));
        EXPECT_TRUE(stop->seen());
        EXPECT_EQ(program->bios.peekKey(), std::optional<std::uint16_t>(0x011B)); // the key stays
    }
}

TEST_F(ReportSectionsTest, ADamagedTrackerFileKeepsWhatWasWrittenAndSaysSo) {
    program->configuration.options.detailedReport = 0;
    std::string bytes = test::trackerFileBytes(
        {{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"C.TXT", 1}, {"D.TXT", 1}}});
    // The last line cut, and part of the one before: B.TXT, whose next line is not whole, is
    // not used either.
    bytes.resize(bytes.size() - 30);
    prepareBytes(bytes, {"C:\\"}, {{"C:\\"}, {{"X.TXT", 1}}});
    std::string report = write();
    std::string asOf = report.substr(2 + 82 * 3, 80);
    // Every pass meets the damage, and every section says so where it stops.
    const std::string damaged =
        line(" *** The tracker file is damaged here: this section is incomplete. ***");
    EXPECT_EQ(report, pageHead(1, asOf) + sectionHead(" =======> Modified Files <======= ") +
                          damaged + pageHead(2, asOf) +
                          sectionHead(" =======> New Files <============ ") + damaged +
                          pageHead(3, asOf) + sectionHead(" =======> Missing Files <======== ") +
                          nameLineText("A.TXT", "C:\\") + damaged);
    EXPECT_EQ(program->messages.messageText().substr(0, damagedTrackerMessage("").size()),
              damagedTrackerMessage(""));
}

// The line is counted on its page like an entry: after a page full of entries it starts the
// next page. A read error gets a line of its own.
TEST_F(ReportSectionsTest, TheIncompleteSectionLineIsCountedOnItsPage) {
    program->configuration.options.detailedReport = 0;
    setSections(false, false, true);
    TestSnapshot older{{"C:\\"}, {}};
    for (int i = 0; i < 50; ++i)
        older.files.push_back({"M" + std::to_string(100 + i) + ".TXT", 1});
    std::string bytes = test::trackerFileBytes(older);
    bytes[bytes.size() - 2] = ' '; // the 50th line without its line end: 48 lines are used
    prepareBytes(bytes, {"C:\\"}, {{"C:\\"}, {}});
    // The names run from M100 to M149, so 48 used lines end at M147. They fill page 1, and the
    // line about the damage, as the 49th, brings a new page with its full heads.
    std::string report = write();
    const std::size_t feed = report.find('\f');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_NE(report.find("M147.TXT"), std::string::npos);
    EXPECT_EQ(report.find("M148.TXT"), std::string::npos);
    EXPECT_EQ(report.substr(feed + 1), line(std::string(27, ' ') + "- 0002 -") + titleLine +
                                           ruleLine + line(report.substr(2 + 82 * 3, 80)) + "\r\n" +
                                           sectionHead(" =======> Missing Files <======== ") +
                                           line(" *** The tracker file is damaged here: this "
                                                "section is incomplete. ***"));

    // A handle that is not open: every read of the tracker file fails.
    const std::uint16_t handle = comparison().trackerHandle;
    comparison().trackerHandle = 0xFF;
    report = write();
    // The real handle must be back before the test ends, because release() closes whatever handle
    // stands here.
    comparison().trackerHandle = handle;
    EXPECT_EQ(
        report.substr(report.size() - 82),
        line(" *** The tracker file could not be read here: this section is incomplete. ***"));
}

TEST_F(ReportSectionsTest, AReportFileThatCannotBeCreated) {
    request.reportPath = "C:\\NOWHERE\\HARDDRIV.RPT";
    EXPECT_FALSE(writeReport(reportContext(*program, *stop), request));
    EXPECT_EQ(program->messages.messageText().substr(0, reportNotCreatedMessage.size()),
              reportNotCreatedMessage);
    EXPECT_EQ(program->screen.savedAreas(), 0u);
}

// A report that cannot be finished never takes the name: the report there before stays as it
// was, and nothing else is left.
class ReportCutShortTest : public ReportFileTest {
protected:
    ReportCutShortTest() {
        tree.writeFile("HARDDRIV.RPT", "the report before");
        TestSnapshot newer{{"C:\\"}, {}};
        for (int i = 0; i < 100; ++i) // about 25,000 bytes: two writes
            newer.files.push_back({"N" + std::to_string(i) + ".TXT", 1});
        prepare({{"C:\\"}, {}}, newer);
    }
    void expectThePreviousReportAlone() {
        std::vector<std::string> left = tree.list();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"HARDDRIV.RPT", "OLD.SNT"}));
        EXPECT_EQ(tree.readFile("HARDDRIV.RPT"), "the report before");
    }
};

TEST_F(ReportCutShortTest, AShortWriteEndsTheProgramWithCode8AndKeepsThePreviousReport) {
    useKeys({0x1C0D}); // for the notice
    constexpr rlim_t limit = 20000;
    auto writeWithinTheLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        writeReport(reportContext(*program, *stop), request);
    };
    EXPECT_EXIT(writeWithinTheLimit(), ::testing::ExitedWithCode(8), "");
    expectThePreviousReportAlone();
}

// A signal that ends the program while the report is written (the first block is on the disk).
TEST_F(ReportCutShortTest, ASignalWhileItIsWrittenKeepsThePreviousReport) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        auto writeUntilTheSignal = [&] {
            program->dos.setHostCallTrace([signal](const HostCallTrace& call) {
                if (call.call == HostCall::Write) ::raise(signal);
            });
            writeReport(reportContext(*program, *stop), request);
            std::exit(0);
        };
        EXPECT_EXIT(writeUntilTheSignal(), ::testing::KilledBySignal(signal), "") << signal;
        expectThePreviousReportAlone();
    }
    // Without the signal it is whole, and takes the name.
    EXPECT_TRUE(writeReport(reportContext(*program, *stop), request));
    EXPECT_NE(tree.readFile("HARDDRIV.RPT").find("N99.TXT"), std::string::npos);
}

class ReportMemoryTest : public test::ProgramTest {
protected:
    // Memory is cut to 16 KiB, and no comparison is prepared: the writer has to give up before it
    // reaches one.
    ReportMemoryTest() : ProgramTest({"SNT_MEMORY=16"}) {}
};

TEST_F(ReportMemoryTest, ARefusedOutputBufferEndsTheProgram) {
    useKeys({0x1C0D}); // for the memory box
    ReportRequest request;
    request.reportPath = "C:\\HARDDRIV.RPT";
    EXPECT_EXIT(writeReport(reportContext(*program, *stop), request), ::testing::ExitedWithCode(0),
                "");
    EXPECT_FALSE(tree.exists("HARDDRIV.RPT"));
}

} // namespace
} // namespace snt
