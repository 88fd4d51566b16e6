// Determine Drive Changes on a real terminal: the real program in tmux over real trees, from the
// main menu through the dialog, the picks, the scan and the report to the viewer and the printers.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/configuration_fixture.h"
#include "report/report_fixture.h"
#include "snt_version.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

using test::dosDate;
using test::dosTime;
using test::TestSnapshot;

// Polls `done` every 10 ms for at most `seconds`: for work that takes longer than a key.
bool within(int seconds, const std::function<bool()>& done) {
    // The steady clock keeps the limit right even if the machine's wall clock is changed during
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the deadline: a condition met during the last sleep still counts, and
    // with 0 seconds `done` is still asked once.
    return done();
}

// Keeps the program's path up to and including its last slash and puts `name` behind it. Without a
// slash, rfind gives npos, npos + 1 wraps to 0, and the result is `name` alone.
std::string besideTheProgram(const std::string& name) {
    const std::string program = SNT_PROGRAM;
    return program.substr(0, program.rfind('/') + 1) + name;
}

// --- the report as it must be -----------------------------------------------------------------

std::string reportLine(std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    // A report line is 80 blanks with the texts laid over them at zero-based columns, then CR LF,
    // so 82 bytes. The texts go on in the order given and a later one overwrites an earlier one;
    // entry() uses this to set its label into a row of dashes. A text that runs past column 80
    // makes the line longer, and a column beyond 80 makes replace() throw.
    std::string line(80, ' ');
    for (const auto& [column, text] : texts)
        line.replace(column, text.size(), text);
    return line + "\r\n";
}

// The page header and the section header of the section that starts on page `page`.
std::string sectionStart(int page, const std::string& asOf, const std::string& title) {
    // Four digits with leading zeros, so page 1 is "0001", which fills columns 29 to 32 between
    // the two dashes.
    char number[8];
    std::snprintf(number, sizeof number, "%04d", page);
    // The first page opens with an empty line alone; each later one ends the page before it with
    // an empty line and a form feed.
    return std::string(page > 1 ? "\r\n\f" : "\r\n") +
           reportLine({{27, "-"}, {29, number}, {34, "-"}}) +
           reportLine({{22, "Zuzorezud"},
                       {32, std::string(programVersion.substr(0, 5))},
                       {38, "Drive Change Report"}}) +
           std::string(80, '-') + "\r\n" + asOf + "\r\n" + reportLine({{0, title}}) + "\r\n";
}

// A file's host date and time as the report shows them (the pane runs with TZ=UTC).
struct Stamp {
    std::string date, time;
};
// Converts with gmtime_r to match the pane's TZ=UTC, whatever zone the test itself runs in. The
// year comes first and has two digits: 736416000 gives "93/05/03" and "08:00". The As Of line of
// the page header puts the month first instead, as in 05/04/93.
Stamp stampOf(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    char date[32], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", parts.tm_year % 100, parts.tm_mon + 1,
                  parts.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d", parts.tm_hour, parts.tm_min);
    return {date, time};
}

// Builds one file's block: a dashed line with the label set in at column 2, a line with name and
// path, then one line for each detail. A size is right-aligned to end in column 69, so "1,301"
// starts at 70 - 5 = 65 and "2" at 69. Sizes are passed as text, with their thousands comma
// already in place.
std::string
entry(const std::string& label, const std::string& name, const std::string& path,
      std::initializer_list<std::pair<std::string, std::pair<Stamp, std::string>>> details) {
    std::string text =
        reportLine({{0, std::string(80, '-')}, {2, label}}) + reportLine({{13, name}, {28, path}});
    for (const auto& [tag, detail] : details)
        text += reportLine({{26, tag},
                            {37, detail.first.date},
                            {47, detail.first.time},
                            {54, "A"},
                            {70 - detail.second.size(), detail.second}});
    return text;
}

// --- the PC -------------------------------------------------------------------------------------

// C: is the PC's disk; D: (a network drive, never scanned) holds SNT.CFG, the tracker files in
// D:\SNT\PC1\ and the reports in D:\RPT\. The clock stands at 4 May 1993; the program's home is
// in the tree.
class ChangesOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
        tree.makeDirectory("c");
        test::makeDirectories(tree, "store/SNT/PC1");
        tree.makeDirectory("store/RPT");
    }
    void configure(const std::string& viewer) {
        tree.writeFile("store/SNT.CFG",
                       test::configurationFile({"D:\\SNT\\", "D:\\RPT\\", "PC1", viewer, "", "",
                                                "Y", "59", "Y", "Y", "Y", "Y"}));
    }
    // Starts the program with `more` in its environment (after the settings above, so that it
    // can replace them), and waits for the main menu.
    void start(const std::string& more = "") {
        ASSERT_TRUE(pane.start(
            tree,
            "echo NORMAL SCREEN\nTZ=UTC SNT_CLOCK='1993-05-04 10:30' SNT_PATH='D:\\' "
            "XDG_DATA_HOME=" +
                test::quoted(tree.path("home")) +
                " SNT_LPT1=" + test::quoted(tree.path("lpt1.out")) +
                " SNT_LPT2=" + test::quoted(tree.path("lpt2.out")) + " SNT_DRIVES=" +
                test::quoted("C=" + tree.path("c") + ";D=" + tree.path("store") + ":network") +
                " " + more +
                " '" SNT_PROGRAM "' 2>snt.err\necho $? > snt.status\nexec sleep 30\n"));
        ASSERT_TRUE(pane.shows("D -> Determine Drive Changes")) << pane.screen();
    }
    void type(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            ASSERT_TRUE(pane.typeKey(key)) << key << "\n" << pane.screen();
    }
    // Menu C with what its dialog offers: today's tracker file of the drives as they are.
    void createTracker() {
        type({"c", "Enter", "Enter", "Enter", "Enter"});
        ASSERT_TRUE(within(60, [&] {
            return pane.screen().find("Directories Scanned") != std::string::npos;
        })) << pane.screen();
        type({"Escape"});
        ASSERT_TRUE(pane.shows("X -> Exit")) << pane.screen();
    }
    // Menu D, and the dialog as it comes.
    void openDialog() {
        type({"d", "Enter"});
        ASSERT_TRUE(pane.shows("Determine Drive Changes ═")) << pane.screen();
    }
    // Enter through the dialog and on the first tracker file, until the report is made and the
    // viewer is offered.
    void reportUntilTheViewer() {
        type({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
        ASSERT_TRUE(within(60, [&] {
            return pane.screen().find("Press a key to view it.") != std::string::npos;
        })) << pane.screen();
    }
    bool cursorOnRow(int row) {
        return test::eventually([&] { return pane.format("#{cursor_y}") == std::to_string(row); });
    }
    void leave() {
        ASSERT_TRUE(pane.shows("X -> Exit")) << pane.screen();
        type({"Escape"});
        ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
        pane.sendKey("Y");
        ASSERT_TRUE(test::eventually([&] {
            return tree.exists("snt.status") && tree.readFile("snt.status") == "0\n";
        })) << pane.screen();
        EXPECT_TRUE(pane.terminalNormal());
    }
    std::string report() { return tree.readFile("store/RPT/HARDDRIV.RPT"); }

    // Members are destroyed in reverse order, so the pane goes before the tree its program works
    // in. Keep this order.
    test::TempTree tree;
    test::TmuxPane pane;
};

// Rows 0-9 and 20-24, which no window of the viewing and printing covers.
std::vector<std::string> uncoveredRows(const test::TmuxPane& pane) {
    std::vector<std::string> rows;
    for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24})
        rows.push_back(pane.row(r));
    return rows;
}

// Follows one run with every default accepted: a tracker file is made, the drive is changed, and
// the report is compared byte for byte with one built by the helpers above. AUTOEXEC.BAT stays as
// it was, so the comparison also proves that an unchanged file is left out.
TEST_F(ChangesOnATerminal, ADefaultRunReportsTheChangesShowsTheReportAndPrintsItOnBothPorts) {
    tree.makeDirectory("c/DOS");
    tree.writeFile("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    tree.writeFile("c/DOS/EDIT.COM", std::string(300, 'e'));
    tree.writeFile("c/DOS/README.TXT", "read me");
    const std::int64_t may3 = 736416000; // 3 May 1993, 08:00 UTC
    for (const char* file : {"c/AUTOEXEC.BAT", "c/DOS/EDIT.COM", "c/DOS/README.TXT"})
        tree.setModified(file, may3);
    // Puts the viewer that lies beside the program under its configured name on D:. With PAGER=cat
    // below it shows the report and ends without waiting for a key, so the test need not operate a
    // pager.
    tree.makeSymlink(besideTheProgram("SNTLIST.COM"), "store/SNTLIST.COM");
    configure("SNTLIST.COM");
    start("PAGER=cat");
    createTracker();

    // One change of each kind, made after the tracker file so that it holds the older state:
    // EDIT.COM grows from 300 to 1301 bytes, README.TXT goes, and NEW.EXE is new at 08:01.
    tree.writeFile("c/DOS/EDIT.COM", std::string(1301, 'e'));
    tree.setModified("c/DOS/EDIT.COM", may3 + 90000); // 4 May, 09:00
    tree.remove("c/DOS/README.TXT");
    tree.writeFile("c/NEW.EXE", "MZ");
    tree.setModified("c/NEW.EXE", may3 + 60);

    openDialog();
    const std::string dialog = pane.screen();
    for (const char* offered : {"D:\\SNT\\", "PC1", "D:\\RPT\\HARDDRIV.RPT", "D930504A"})
        EXPECT_NE(dialog.find(offered), std::string::npos) << offered << "\n" << dialog;
    // Seven Enters go through the dialog and accept what each step offers. Tests that give another
    // answer type a letter in place of one Enter, and the count stays seven.
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(pane.shows("Compare With Which Tracker File?")) << pane.screen();
    EXPECT_NE(pane.screen().find("D930504A.SNT"), std::string::npos);
    type({"Enter"});
    ASSERT_TRUE(within(60, [&] {
        return pane.screen().find("Press a key to view it.") != std::string::npos;
    })) << pane.screen();
    // Taken while the notice is up, to be compared once the viewer has had the terminal: the rows
    // outside the windows must come back unchanged.
    const std::vector<std::string> before = uncoveredRows(pane);
    pane.sendKey("Enter"); // the viewer: the pager shows the report and is done
    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    EXPECT_EQ(uncoveredRows(pane), before) << pane.screen();

    // Dated by the clock, against the tracker file made at 10:30.
    const std::string written = report();
    // The time of the run is read from the report itself, since it need not be exactly the 10:30
    // the clock was set to. " As Of: " is 8 characters, the date 8 and " at " 4, so the time
    // starts 20 characters on and is 5 long. The date is still checked against 05/04/93.
    const std::size_t asOfAt = written.find(" As Of: ");
    ASSERT_NE(asOfAt, std::string::npos) << written;
    const std::string asOf =
        reportLine({{1, "As Of: 05/04/93 at " + written.substr(asOfAt + 20, 5)},
                    {29, "PC1"},
                    {47, "Tracker Date: 05/04/93 at 10:30"}});
    // Each section starts a new page and repeats the full header, in the order modified, new,
    // missing. A modified file has two detail lines, a new one just "Current:" and a missing one
    // just "    Was:".
    const std::string expected =
        sectionStart(1, asOf, " =======> Modified Files <======= ") +
        entry(" Modified: ", "EDIT.COM", "C:\\DOS\\",
              {{"Current:", {stampOf(may3 + 90000), "1,301"}},
               {"    Was:", {stampOf(may3), "300"}}}) +
        sectionStart(2, asOf, " =======> New Files <============ ") +
        entry(" New File: ", "NEW.EXE", "C:\\", {{"Current:", {stampOf(may3 + 60), "2"}}}) +
        sectionStart(3, asOf, " =======> Missing Files <======== ") +
        entry("  Missing: ", "README.TXT", "C:\\DOS\\", {{"    Was:", {stampOf(may3), "7"}}});
    EXPECT_EQ(written, expected);

    // LPT1 twice and LPT2 once from one printer choice.
    type({"Down", "Enter"});
    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    // After each printing the choice starts on its first line again, so one Down is LPT1 once more
    // and two Downs are LPT2. Enter on the first line ends the printing.
    type({"Down", "Enter"});
    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    type({"Down", "Down", "Enter"});
    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    type({"Enter"});
    leave();
    // Each copy is the report's exact bytes and a closing form feed, and a second copy to the same
    // port follows the first instead of replacing it.
    EXPECT_EQ(tree.readFile("lpt1.out"), written + "\f" + written + "\f");
    EXPECT_EQ(tree.readFile("lpt2.out"), written + "\f");
    // The pager wrote the report on the terminal's normal screen.
    EXPECT_NE(pane.screen().find("=======> Missing Files <========"), std::string::npos)
        << pane.screen();
    // Saving the new scan is not the default, so the one tracker file is still the one made by
    // menu C.
    EXPECT_EQ(tree.list("store/SNT/PC1"), std::vector<std::string>{"D930504A.SNT"});
}

TEST_F(ChangesOnATerminal, TheViewerGetsANormalTerminalAndTheScreenIsWholeWhateverItDid) {
    tree.writeFile("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    // A viewer that waits for the user, then leaves the terminal raw, on its alternate screen
    // and scribbled over, and exits 3.
    tree.writeFile("store/VIEW.COM",
                   "#!/bin/sh\necho VIEWER RUNNING \"$@\"\nread answer\n"
                   "stty raw -echo\nprintf '\\033[?1049h\\033[2Jscribbled\\033[?25l'\nexit 3\n");
    test::run("chmod +x " + test::quoted(tree.path("store/VIEW.COM")));
    configure("VIEW.COM");
    start();
    createTracker();
    openDialog();
    reportUntilTheViewer();
    const std::vector<std::string> before = uncoveredRows(pane);
    pane.sendKey("Escape"); // Escape too starts the viewer

    ASSERT_TRUE(pane.shows("VIEWER RUNNING " + tree.path("store/RPT/HARDDRIV.RPT")))
        << pane.screen();
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_TRUE(pane.terminalNormal());
    EXPECT_EQ(pane.screen().find("Zuzorezud"), std::string::npos) << pane.screen();
    pane.sendKey("Enter");

    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    EXPECT_TRUE(pane.alternateScreen());
    EXPECT_EQ(pane.screen().find("scribbled"), std::string::npos) << pane.screen();
    EXPECT_EQ(uncoveredRows(pane), before) << pane.screen();
    // The keys work again: no printing, then the menu.
    type({"Escape"});
    leave();
    EXPECT_TRUE(pane.shows("NORMAL SCREEN")) << pane.screen();
}

// A viewer that cannot start its pager: what it said is held on the normal screen until Enter,
// and is not first seen once the program has ended.
TEST_F(ChangesOnATerminal, AViewerThatCannotStartItsPagerIsSaidWhenItHappens) {
    tree.makeSymlink(besideTheProgram("SNTLIST.COM"), "store/SNTLIST.COM");
    configure("SNTLIST.COM");
    start("PAGER=no-such-pager");
    createTracker();
    openDialog();
    reportUntilTheViewer();
    pane.sendKey("Enter");

    ASSERT_TRUE(pane.shows("SNTLIST.COM could not start its program (exit code 127). Press Enter"))
        << pane.screen();
    // What the shell said went where the program's standard error goes (snt.err here).
    EXPECT_NE(tree.readFile("snt.err").find("no-such-pager"), std::string::npos);
    EXPECT_FALSE(pane.alternateScreen());
    EXPECT_EQ(pane.screen().find("Print the Report"), std::string::npos);
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.shows("Print the Report")) << pane.screen();
    EXPECT_TRUE(pane.alternateScreen());
    type({"Escape"});
    leave();
}

TEST_F(ChangesOnATerminal, AnExistingReportAnsweredNBringsTheDialogBackOnTheReportField) {
    tree.writeFile("store/RPT/HARDDRIV.RPT", "an older report");
    configure("");
    start();
    openDialog();
    // The default report name is the file written above, so the question comes once the dialog has
    // been gone through.
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(pane.shows("The report file exists already")) << pane.screen();
    EXPECT_NE(pane.screen().find("D:\\RPT\\HARDDRIV.RPT"), std::string::npos);
    type({"n"});
    ASSERT_TRUE(pane.shows(" Re-enter Report Filename.")) << pane.screen();
    EXPECT_NE(pane.row(0).find(" Re-enter Report Filename."), std::string::npos);
    // Row 10 holds the report name field: the user lands on the answer that has to change, not at
    // the top of the dialog.
    EXPECT_TRUE(cursorOnRow(10)) << pane.format("#{cursor_x},#{cursor_y}");
    type({"Escape"});
    leave();
    EXPECT_EQ(report(), "an older report");
}

TEST_F(ChangesOnATerminal, AReportDirectoryThatIsGoneIsRefusedBeforeAnyScanAndNeverMade) {
    tree.writeFile("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    configure("");
    start();
    createTracker();
    // Removed after the program has started and made its tracker file, so the loss can be noticed
    // no earlier than in the dialog. rmdir works here because no report has been written yet.
    test::run("rmdir " + test::quoted(tree.path("store/RPT")));
    openDialog();
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(pane.shows(" Path Not Found. Enter an Existing Report Path.")) << pane.screen();
    EXPECT_TRUE(cursorOnRow(10));
    // The refusal has to come before the pick, and so before the scan that follows it.
    EXPECT_EQ(pane.screen().find("Compare With Which Tracker File?"), std::string::npos);
    type({"Escape"});
    leave();
    EXPECT_FALSE(tree.exists("store/RPT"));
}

TEST_F(ChangesOnATerminal, SaveYWithANameThatExistsIsAskedAboutBeforeThePick) {
    tree.writeFile("store/SNT/PC1/D930504A.SNT", "");
    configure("");
    start();
    openDialog();
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Y"});
    type({"Enter"});
    ASSERT_TRUE(pane.shows("D930504A")) << pane.screen();
    ASSERT_TRUE(pane.shows("exists")) << pane.screen();
    type({"n"});
    ASSERT_TRUE(pane.shows(" Enter a Different Scan File Name.")) << pane.screen();
    // On the name to correct.
    EXPECT_TRUE(cursorOnRow(15)) << pane.format("#{cursor_x},#{cursor_y}");
    type({"Escape"});
    leave();
    EXPECT_EQ(tree.readFile("store/SNT/PC1/D930504A.SNT"), "");
}

TEST_F(ChangesOnATerminal, APcDirectoryWithoutTrackerFilesEndsAtThePick) {
    configure("");
    start();
    openDialog();
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(pane.shows("====> No Tracker Files Found <====")) << pane.screen();
    type({"Enter"});
    leave();
    // Without an older side there is nothing to compare, and no report file may be left behind,
    // not even an empty one.
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
}

TEST_F(ChangesOnATerminal, ExecutablesOnlyReportsOnlyExeComBinAndOvl) {
    // These files, with those added below, give each kind of change both a name that must appear
    // and one that must not. Y.OVL stays unchanged and so must be absent although its extension
    // qualifies.
    for (const char* file : {"c/A.COM", "c/B.BIN", "c/NOTES.TXT", "c/README", "c/Y.OVL"})
        tree.writeFile(file, "1");
    configure("");
    start();
    createTracker();
    // Growing from 1 byte to 2 makes these count as modified even if both writes fall in the same
    // minute.
    for (const char* file : {"c/A.COM", "c/NOTES.TXT"})
        tree.writeFile(file, "22");
    for (const char* file : {"c/B.BIN", "c/README"})
        tree.remove(file);
    // A.EX checks that the extension is compared whole and not by its beginning.
    for (const char* file : {"c/PROG.EXE", "c/A.EX", "c/LOG.TXT"})
        tree.writeFile(file, "333");
    openDialog();
    // The fifth answer is the one for executables only; the Y moves on by itself, without an Enter
    // of its own.
    type({"Enter", "Enter", "Enter", "Enter", "Y", "Enter", "Enter"});
    ASSERT_TRUE(pane.shows("Compare With Which Tracker File?")) << pane.screen();
    type({"Enter"});
    ASSERT_TRUE(within(60, [&] {
        return pane.screen().find("Print the Report") != std::string::npos;
    })) << pane.screen();
    type({"Escape"});
    leave();
    const std::string written = report();
    // The blanks on both sides make each search match a whole name and not part of a longer one.
    for (const char* in : {" A.COM ", " B.BIN ", " PROG.EXE "})
        EXPECT_NE(written.find(in), std::string::npos) << in;
    for (const char* out : {"NOTES.TXT", "README", "A.EX ", "LOG.TXT", "Y.OVL"})
        EXPECT_EQ(written.find(out), std::string::npos) << out;
}

// The older and the newer side as two tracker files written beforehand.
class TwoFilesOnATerminal : public ChangesOnATerminal {
protected:
    // The time is set after the writing, which would otherwise replace it. It matters because the
    // report takes its "As Of" and "Tracker Date" from the files' modification times.
    void writeTracker(const std::string& name, const TestSnapshot& snapshot,
                      std::int64_t modified) {
        const std::string path = "store/SNT/PC1/" + name;
        tree.writeFile(path, test::trackerFileBytes(snapshot));
        tree.setModified(path, modified);
    }
    // N, N and the given save answer; the older file (the second in the list), then the newer.
    void compareTheTwo(const char* save) {
        // The fourth answer, N, means no scan, so a second pick follows for the newer side. On
        // return that second list is open with the newer file under the cursor; the caller's Enter
        // starts the report.
        openDialog();
        type({"Enter", "Enter", "Enter", "N", "Enter", save, "Enter"});
        ASSERT_TRUE(pane.shows("Compare With Which Tracker File?")) << pane.screen();
        type({"Down", "Enter"});
        ASSERT_TRUE(pane.shows("Pick the Newer Tracker File")) << pane.screen();
    }
};

TEST_F(TwoFilesOnATerminal, NothingIsScannedOrSavedAndThePrintingNoticeStaysUpWhileItPrints) {
    // Three hundred files gone: a report of some 75,000 bytes, more than a pipe holds.
    TestSnapshot older{{"C:\\", "C:\\DOS\\"}, {}};
    // Each missing file takes three lines of 82 bytes, 246 in all, so 300 of them make 73,800
    // bytes before the page headers. F1000.DAT to F1299.DAT are in the older snapshot alone.
    for (int i = 0; i < 300; ++i)
        older.files.push_back({"F" + std::to_string(1000 + i) + ".DAT", 2, 0x20, dosTime(8, 0),
                               dosDate(1993, 4, 1), static_cast<std::uint32_t>(i)});
    const TestSnapshot newer{{"C:\\"},
                             {{"NEW.TXT", 1, 0x20, dosTime(8, 0), dosDate(1993, 5, 2), 9}}};
    writeTracker("D930501.SNT", older, 736243200);                      // 1 May 1993, 08:00 UTC
    writeTracker("D930503.SNT", newer, 736416000 + 9 * 3600 + 40 * 60); // 3 May, 17:40
    configure("");
    // The printer's command takes its first byte after a second.
    start("SNT_LPT1=" + test::quoted("|sh -c 'sleep 1; exec cat > " + tree.path("slow.out") + "'"));
    // Saving is answered with Y on purpose: with no scan made there is nothing to save, and the
    // directory listing at the end must show just the two files.
    compareTheTwo("Y");
    type({"Enter"});
    ASSERT_TRUE(within(60, [&] {
        return pane.screen().find("Print the Report") != std::string::npos;
    })) << pane.screen();
    type({"Down"});
    pane.sendKey("Enter");
    EXPECT_TRUE(pane.shows("Printing the report")) << pane.screen();
    // Both conditions are needed: the notice must be gone and the printer choice back before the
    // next key is typed.
    ASSERT_TRUE(within(60, [&] {
        return pane.screen().find("Printing the report") == std::string::npos &&
               pane.screen().find("Print the Report") != std::string::npos;
    })) << pane.screen();
    type({"Escape"});
    leave();

    const std::string written = report();
    EXPECT_NE(written.find(reportLine({{1, "As Of: 05/03/93 at 17:40"},
                                       {29, "PC1"},
                                       {47, "Tracker Date: 05/01/93 at 08:00"}})),
              std::string::npos);
    EXPECT_NE(written.find(" F1299.DAT "), std::string::npos);
    EXPECT_NE(written.find(" NEW.TXT "), std::string::npos);
    // Guards the test's own premise: a report that fitted into a 64 KiB pipe could be handed over
    // without waiting for the printer's command.
    EXPECT_GT(written.size(), 65536u);
    // Polled because the file is written by the command's own process, which may finish a little
    // after the program.
    EXPECT_TRUE(within(20, [&] { return tree.readFile("slow.out") == written + "\f"; }));
    EXPECT_EQ(tree.list("store/SNT/PC1"), (std::vector<std::string>{"D930501.SNT", "D930503.SNT"}));
}

TEST_F(TwoFilesOnATerminal, EscapeDuringTheReportEndsWithoutViewingPrintingOrSaving) {
    TestSnapshot older{{"C:\\"}, {}};
    // At 246 bytes a file, 5000 missing files make over 1.2 million bytes, which keeps the report
    // going long enough for the Escape to arrive.
    for (int i = 0; i < 5000; ++i)
        older.files.push_back({"F" + std::to_string(10000 + i) + ".DAT", 1, 0x20, dosTime(8, 0),
                               dosDate(1993, 4, 1), 1});
    writeTracker("D930501.SNT", older, 736243200);
    writeTracker("D930503.SNT", TestSnapshot{{"C:\\"}, {}}, 736416000);
    // This viewer leaves a file behind when it runs, so the test can tell afterwards that it was
    // not started.
    tree.writeFile("store/VIEW.COM", "#!/bin/sh\ntouch " + tree.path("viewed") + "\n");
    test::run("chmod +x " + test::quoted(tree.path("store/VIEW.COM")));
    configure("VIEW.COM");
    start();
    compareTheTwo("N");
    // Escape typed while the report is written.
    pane.sendKey("Enter Escape");
    ASSERT_TRUE(within(60, [&] {
        return pane.row(0).find(" Escape Key use Detected. Report creation aborted.") !=
               std::string::npos;
    })) << pane.screen();
    EXPECT_NE(pane.screen().find("X -> Exit"), std::string::npos);
    leave();
    EXPECT_FALSE(tree.exists("viewed"));
    EXPECT_FALSE(tree.exists("lpt1.out"));
    // What was written stays, short of the whole.
    const std::string written = report();
    // F10000.DAT is the first file and F14999.DAT the last (10000 + 4999), so finding one without
    // the other shows a report that was begun and cut short.
    EXPECT_NE(written.find(" F10000.DAT "), std::string::npos);
    EXPECT_EQ(written.find(" F14999.DAT "), std::string::npos);
}

TEST_F(ChangesOnATerminal, EscapeDuringTheScanEndsWithoutAReportOrASave) {
    // Enough directories that the scan is still going when the Escape comes.
    for (int i = 0; i < 100; ++i) {
        // 100 directories with 50 below each make 5,100 to go through.
        tree.makeDirectory("c/D" + std::to_string(i));
        for (int j = 0; j < 50; ++j)
            tree.makeDirectory("c/D" + std::to_string(i) + "/S" + std::to_string(j));
    }
    // The pick needs at least one tracker file to offer; with none the run would end there and no
    // scan would start.
    tree.writeFile("store/SNT/PC1/D930501.SNT", test::trackerFileBytes(TestSnapshot{{"C:\\"}, {}}));
    configure("");
    start();
    openDialog();
    type({"Enter", "Enter", "Enter", "Enter", "Enter", "Y", "Enter"});
    ASSERT_TRUE(pane.shows("Compare With Which Tracker File?")) << pane.screen();
    // Both keys go in one call, so the Escape follows closely on the Enter that starts the scan.
    pane.sendKey("Enter Escape");
    ASSERT_TRUE(within(60, [&] {
        return pane.row(0).find(" Escape used during scan. Procedure Terminated.") !=
               std::string::npos;
    })) << pane.screen();
    leave();
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
    // Saving was answered with Y, yet an aborted scan must leave no tracker file, not even a
    // partial one.
    EXPECT_EQ(tree.list("store/SNT/PC1"), std::vector<std::string>{"D930501.SNT"});
}

} // namespace
} // namespace snt
