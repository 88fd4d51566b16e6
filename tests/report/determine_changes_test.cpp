/*
 * Runs determineDriveChanges against a temporary directory tree and checks the screens, the
 * messages and the report it leaves. A test queues its keystrokes first, because the command reads
 * them while it runs; a remaining count of zero afterwards shows that it asked for as many keys as
 * expected. The screen is recorded at the waits for a key, so a test can look back at what stood
 * there and in which order. The dialog tests stay mostly with the checks made before a comparison,
 * while two further fixtures supply the sides to compare: two finished tracker files, or one
 * tracker file and a disk changed since.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "report/determine_changes.h"
#include "report/drive_changes_fixture.h"
#include "shell/command_contexts.h"
#include "tracker/drive_scan.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace snt {
namespace {

using test::dosDate;
using test::dosTime;
using test::localTime;
using test::TestFile;
using test::TestSnapshot;
using test::typed;
namespace key = test::key;
// An arrow key as the BIOS reports it: the scan code in the high byte and no character in the low
// one.
constexpr std::uint16_t down = 0x5000;

// The dialog's field whose row the cursor is on (0 for none): the window stands at row 3.
int changesFieldAt(std::uint8_t row) {
    // Fields are numbered in Tab order: scan directory, PC name, report file, the three Y/N
    // answers (scan now, executables only, save) and the new tracker name. Tab counts in the tests
    // follow from this: three Tabs from field 1 reach the first answer, five reach the save
    // answer.
    switch (row) {
    case 6:
        return 1;
    case 7:
        return 2;
    case 10:
        return 3;
    case 12:
        return 4;
    case 13:
        return 5;
    case 14:
        return 6;
    case 15:
        return 7;
    default:
        return 0;
    }
}

// The last two bytes of a field are not text, so a field must have at least two. A one-letter
// answer thus comes back as exactly "Y" or "N", while longer fields keep their padding spaces,
// which is why callers compare only a prefix.
std::string textOf(std::span<const std::uint8_t> field) {
    std::string text(field.begin(), field.end() - 2);
    return text.substr(0, text.find('\0'));
}

// Writes a field as the dialog holds it: padded with spaces up to the last two bytes, then a zero.
// The last byte is left as it was. The copy has no bound of its own, so the text must not be
// longer than the field's size less two.
void setText(std::span<std::uint8_t> field, const std::string& text) {
    const std::size_t length = field.size() - 2;
    std::fill_n(field.begin(), length, std::uint8_t{' '});
    std::copy(text.begin(), text.end(), field.begin());
    field[length] = 0;
}

// One line of a report: texts at their columns, the rest spaces, then CR LF.
std::string reportLine(std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    // Texts are laid over the spaces in the order given. A column must lie within the 80, and a
    // text must end there too, or the line grows longer and no longer matches the report.
    std::string line(80, ' ');
    for (const auto& [column, text] : texts)
        line.replace(column, text.size(), text);
    return line + "\r\n";
}
std::string nameLine(const std::string& name, const std::string& path) {
    return reportLine({{13, name}, {28, path}});
}
// A detail line; the size as printed, its last digit in column 69.
std::string detailLine(const std::string& label, const std::string& date, const std::string& time,
                       const std::string& size) {
    // The start column follows from the length, so sizes line up on the right: "95" starts in
    // column 68, "1,234,567" in column 61, and both end in column 69.
    return reportLine({{26, label}, {37, date}, {47, time}, {54, "A"}, {70 - size.size(), size}});
}

using DriveChangesDialogTest = test::DriveChangesTest;

TEST_F(DriveChangesDialogTest,
       TheDialogTakesTheConfigurationAndKeepsWhatTheUserTypedUntilItIsOpened) {
    // The fields belong to the program and not to one run of the command, so they can be read
    // after it has returned, and what was typed can survive into the next run.
    DriveChangesFields& fields = program->driveChanges;
    program.keys->add({key::escape});
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(textOf(fields.scanDirectory).substr(0, 7), "D:\\SNT\\");
    EXPECT_EQ(textOf(fields.pcName).substr(0, 3), "PC1");
    EXPECT_EQ(textOf(fields.reportFile).substr(0, 19), "D:\\RPT\\HARDDRIV.RPT");
    EXPECT_EQ(textOf(fields.newTrackerName).substr(0, 8), "D930504A");
    EXPECT_NE(program.keys->waits[0].screen.find("D:\\RPT\\HARDDRIV.RPT"), std::string::npos);

    // A second PC name and changed answers, then Escape: the name stays, the answers do not.
    program.keys->add({key::tab});
    // One Tab leads from the scan directory to the PC name. Two more pass the report file and stop
    // on the first answer, where each letter of "NYY" fills its one-place field and moves the
    // cursor to the next.
    program.keys->add("PC2");
    program.keys->add({key::tab, key::tab});
    program.keys->add("NYY");
    program.keys->add({key::escape});
    determineDriveChanges(driveChangesContext(*program));
    // The answers go back to their defaults when the command starts, not when Escape leaves it, so
    // it has to be opened once more before they are checked.
    program.keys->add({key::escape});
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(textOf(fields.pcName).substr(0, 3), "PC2");
    EXPECT_EQ(textOf(fields.scanDrivesNow), "Y");
    EXPECT_EQ(textOf(fields.executablesOnlyAnswer), "N");
    EXPECT_EQ(textOf(fields.saveScanAnswer), "N");

    // Once the configuration dialog has been opened, the configuration counts every time.
    program.configuration().configurationOpened = 1;
    program.keys->add({key::escape});
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(textOf(fields.pcName).substr(0, 3), "PC1");
    EXPECT_EQ(program.keys->remaining(), 0u);
    expectAllGivenBack();
}

// Each failed check: the message on the dialog shown again, the cursor on the field in question,
// and no pick, no scan and no report.
TEST_F(DriveChangesDialogTest, AFailedCheckShowsItsMessageAndStartsAtItsField) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::vector<std::uint16_t> afterAccept; // keys for the questions of the checks
        std::string question;                   // what a question shows, if there is one
        std::string message;
        int field;
        std::string fieldText = ""; // what the field the cursor is on holds then, if it matters
    };
    // The prepare functions write into these fields and into the tree through references, so each
    // takes effect only when the loop calls it, after the fields have been set to their usual
    // values.
    DriveChangesFields& fields = program->driveChanges;
    constexpr std::string_view inField =
        " That Was A Host Path: The Field Now Holds Its DOS Path. Enter Keeps It.";
    const Case cases[] = {
        {"no tracker directory",
         [&] { setText(fields.pcName, "PC9"); },
         {},
         "",
         " Error - Scan Directory / PC Name Not Found.",
         1},
        {"report exists, N",
         [&] { tree.writeFile("store/RPT/HARDDRIV.RPT", "old"); },
         {key::enter},
         "D:\\RPT\\HARDDRIV.RPT",
         " Re-enter Report Filename.",
         3},
        {"report exists, Escape",
         [&] { tree.writeFile("store/RPT/HARDDRIV.RPT", "old"); },
         {key::escape},
         "D:\\RPT\\HARDDRIV.RPT",
         " Re-enter Report Filename.",
         3},
        {"no report directory",
         [&] { setText(fields.reportFile, "D:\\NOPE\\X.RPT"); },
         {},
         "",
         " Path Not Found. Enter an Existing Report Path.",
         3},
        {"no such drive",
         [&] { setText(fields.reportFile, "Q:X.RPT"); },
         {},
         "",
         " Path Not Found. Enter an Existing Report Path.",
         3},
        // Host paths: the DOS path that stands for them, or that they lie on no drive.
        {"host path for the scan directory",
         [&] { setText(fields.scanDirectory, tree.path("store/SNT")); },
         {},
         "",
         std::string(inField),
         1,
         "D:\\SNT\\"},
        {"host path for the report file",
         [&] { setText(fields.reportFile, tree.path("store/RPT") + "/x.rpt"); },
         {},
         "",
         std::string(inField),
         3,
         "D:\\RPT\\X.RPT"},
        {"host path for a report on no drive",
         [&] { setText(fields.reportFile, tree.path("changes.rpt")); },
         {},
         "",
         " That Host Path Lies On No Drive Of This PC: SNT_DRIVES Maps The Drives.",
         3,
         tree.path("changes.rpt")},
        {"save name exists",
         [&] {
             // Only a mark for the loop below, which reads it to decide whether Y has to be typed;
             // the command itself sets this answer back as it starts.
             setText(fields.saveScanAnswer, "Y");
             tree.writeFile("store/SNT/PC1/D930504A.SNT", "");
         },
         {key::enter},
         "D930504A",
         " Enter a Different Scan File Name.",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.keys->waits.clear();
        // With the flag at 0 the command keeps the fields as the test sets them. At 1 it would
        // load the configuration again and wipe out what the case prepared.
        program.configuration().configurationOpened = 0;
        setText(fields.scanDirectory, "D:\\SNT\\");
        setText(fields.pcName, "PC1");
        setText(fields.reportFile, "D:\\RPT\\HARDDRIV.RPT");
        c.prepare();
        // The answers are set afresh when the command starts: the save answer is typed.
        const bool save = textOf(fields.saveScanAnswer) == "Y";
        // Five Tabs go from field 1 to field 6, the save answer. The name of the new tracker file
        // is checked in the case that saves, so the Y must be in place before Ctrl-Enter accepts
        // the dialog.
        if (save) program.keys->add({key::tab, key::tab, key::tab, key::tab, key::tab, typed('Y')});
        program.keys->add({key::ctrlEnter});
        for (std::uint16_t k : c.afterAccept)
            program.keys->add({k});
        // Ends the dialog that comes back with the message. If a check let the case through, this
        // Escape would go to a later question instead and the checks on the last screen would
        // fail.
        program.keys->add({key::escape});
        determineDriveChanges(driveChangesContext(*program));
        EXPECT_EQ(program.keys->remaining(), 0u);

        const std::vector<test::KeyWait>& waits = program.keys->waits;
        // The last wait is the dialog shown again, and the one before it is the question if the
        // case has one. At least two waits are needed for the index below to stay in range.
        ASSERT_GE(waits.size(), 2u);
        if (!c.question.empty()) {
            const std::string& question = waits[waits.size() - 2].screen;
            EXPECT_NE(question.find(c.question), std::string::npos) << question;
        }
        const test::KeyWait& again = waits.back();
        // The message starts in column 1 of the top row, and its own leading space is part of the
        // text compared.
        EXPECT_EQ(again.row0.substr(1, c.message.size()), c.message) << again.screen;
        EXPECT_EQ(changesFieldAt(again.cursorRow), c.field) << again.screen;
        if (!c.fieldText.empty()) {
            // Hides the fixture's shown() inside this block only; the checks after it call the
            // function again.
            const std::string shown =
                textOf(c.field == 1 ? fields.scanDirectory : fields.reportFile);
            // Cuts the padding off at the first space, so an expected path must not contain one.
            EXPECT_EQ(shown.substr(0, shown.find(' ')), c.fieldText);
        }
        EXPECT_FALSE(shown("Compare With Which Tracker File?"));
        EXPECT_FALSE(program->messages.messagePending());
        expectAllGivenBack();
        // Takes away what a case wrote. A report left behind would raise the replace question in
        // the next case and use up a key meant for something else.
        for (const char* file : {"store/RPT/HARDDRIV.RPT", "store/SNT/PC1/D930504A.SNT"})
            if (tree.exists(file)) tree.remove(file);
    }
    // The report's directory is never made.
    EXPECT_FALSE(tree.exists("store/NOPE"));
}

TEST_F(DriveChangesDialogTest, APcDirectoryWithoutTrackerFilesEndsTheCommandAtThePick) {
    // Ctrl-Enter accepts the dialog and Enter answers the notice that stands in place of the list.
    // Scanning is on by default, so the absence of a scan shows that the pick comes first.
    program.keys->add({key::ctrlEnter, key::enter});
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_TRUE(shown("====> No Tracker Files Found <===="));
    EXPECT_FALSE(shown("Scanning"));
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
    expectAllGivenBack();
}

// A chosen file that cannot be read, or whose directory section is cut short or holds a line no
// scan writes, ends the command before anything is compared, with a message that names the file
// and says no report was made.
TEST_F(DriveChangesDialogTest, ATrackerFileThatCannotBeReadEndsTheCommandWithItsMessage) {
    // Two directory lines of 82 bytes, then the separator, and no files. Cutting at 82 + 40 leaves
    // the second line with 40 bytes; cutting at 2 * 82 = 164 keeps both lines whole but drops the
    // separator.
    const std::string directories = test::trackerFileBytes({{"C:\\", "C:\\DOS\\"}, {}});
    const std::string damaged = " Error: Tracker File D930501.SNT Is Damaged. No Report Was Made.";
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"no directory entry at all", "", " Error: Dos Could not Read File."},
        {"the directory section cut short", directories.substr(0, 82 + 40), damaged},
        {"no separator after the directory lines", directories.substr(0, 2 * 82), damaged},
        {"a directory line twice",
         test::trackerFileBytes({{"C:\\", "C:\\DOS\\", "C:\\DOS\\"}, {{"EDIT.COM", 3}}}), damaged},
        {"a directory no scan makes",
         test::trackerFileBytes({{"C:\\", "C:\\..\\..\\ETC\\"}, {{"PASSWD", 2}}}), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.writeFile("store/SNT/PC1/D930501.SNT", c.bytes);
        program.keys->waits.clear();
        // Without this the message of the case before would still be pending and could pass for
        // the one expected now.
        program->messages.clearPendingMessage();
        // No third key is queued: after the pick the command must return by itself and leave its
        // message for the menu, without a notice to answer.
        program.keys->add({key::ctrlEnter, key::enter});
        determineDriveChanges(driveChangesContext(*program));
        EXPECT_EQ(program.keys->remaining(), 0u);
        EXPECT_TRUE(program->messages.messagePending());
        EXPECT_EQ(program->messages.messageText().substr(0, c.message.size()), c.message);
        EXPECT_FALSE(shown("Scanning"));
        EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
        expectAllGivenBack();
    }
}

// The older and the newer side as two tracker files of the PC.
class TwoTrackerFilesTest : public test::DriveChangesTest {
protected:
    // Covers each kind of change once or more: AUTOEXEC.BAT is in both files with another date and
    // size, GONE.EXE and OLD.TXT are only in the older, NEW.COM and NEW.TXT only in the newer. The
    // number after a name counts the directory lines from 1, so 2 means C:\DOS\.
    TwoTrackerFilesTest() {
        const TestSnapshot older{{"C:\\", "C:\\DOS\\"},
                                 {{"AUTOEXEC.BAT", 1, 0x20, dosTime(8, 0), dosDate(1993, 4, 1), 80},
                                  {"GONE.EXE", 2, 0x20, dosTime(8, 0), dosDate(1993, 4, 1), 10},
                                  {"OLD.TXT", 2, 0x20, dosTime(8, 0), dosDate(1993, 4, 1), 5}}};
        const TestSnapshot newer{{"C:\\", "C:\\DOS\\"},
                                 {{"AUTOEXEC.BAT", 1, 0x20, dosTime(9, 1), dosDate(1993, 5, 2), 95},
                                  {"NEW.COM", 2, 0x20, dosTime(8, 0), dosDate(1993, 5, 2), 1234567},
                                  {"NEW.TXT", 2, 0x20, dosTime(8, 0), dosDate(1993, 5, 2), 7}}};
        // The modification times matter twice: they put D930503.SNT first in the list, and they
        // are the dates the report's header shows.
        writeTracker("D930501.SNT", older, localTime(1993, 5, 1, 10, 15));
        writeTracker("D930503.SNT", newer, localTime(1993, 5, 3, 17, 40));
    }
    // N to scanning, the given answers to the executables and save questions; then the older
    // file (second in the list, newest first) and the newer one.
    void compareTheTwo(char executablesOnly, char save) {
        // Takes ten keys in all: three Tabs to the scan answer, three letters, Ctrl-Enter, Down
        // and Enter for the older file, Enter for the newer. The second pick comes up only because
        // the scan answer is N. A test that counts keys relies on this total.
        program.keys->add({key::tab, key::tab, key::tab});
        program.keys->add(std::string{'N', executablesOnly, save});
        program.keys->add({key::ctrlEnter, down, key::enter, key::enter});
    }
    std::string report() { return tree.readFile("store/RPT/HARDDRIV.RPT"); }
};

TEST_F(TwoTrackerFilesTest, NoDriveIsScannedAndNothingIsSavedEvenWithSaveY) {
    compareTheTwo('N', 'Y');
    program.keys->add({key::enter}); // no printing
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_TRUE(shown("Pick the Newer Tracker File"));
    EXPECT_FALSE(shown("Scanning"));
    EXPECT_TRUE(shown("Print the Report"));
    // The save answer was Y, but a save writes a fresh scan and none was made, so the directory
    // still holds just the two files.
    EXPECT_EQ(tree.list("store/SNT/PC1"), (std::vector<std::string>{"D930501.SNT", "D930503.SNT"}));

    // Dated by the newer file, against the older one.
    const std::string text = report();
    EXPECT_NE(text.find(reportLine({{1, "As Of: 05/03/93 at 17:40"},
                                    {29, "PC1"},
                                    {47, "Tracker Date: 05/01/93 at 10:15"}})),
              std::string::npos)
        << text;
    // Joined into one string, the lines must follow each other directly in the report: the name,
    // then the current state, then the former one. A new file has only the first detail line and a
    // missing file only the second.
    const std::string modified = nameLine("AUTOEXEC.BAT", "C:\\") +
                                 detailLine("Current:", "93/05/02", "09:01", "95") +
                                 detailLine("    Was:", "93/04/01", "08:00", "80");
    const std::string added =
        nameLine("NEW.COM", "C:\\DOS\\") + detailLine("Current:", "93/05/02", "08:00", "1,234,567");
    const std::string missing =
        nameLine("GONE.EXE", "C:\\DOS\\") + detailLine("    Was:", "93/04/01", "08:00", "10");
    for (const std::string& entry : {modified, added, missing})
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    expectAllGivenBack();
}

TEST_F(TwoTrackerFilesTest, ExecutablesOnlyLeavesTheOtherNamesOut) {
    // The names to be left out cover all three sections: AUTOEXEC.BAT was modified, NEW.TXT is new
    // and OLD.TXT is missing. The filter must therefore work on both sides of the comparison.
    compareTheTwo('Y', 'N');
    program.keys->add({key::enter});
    determineDriveChanges(driveChangesContext(*program));
    const std::string text = report();
    EXPECT_NE(text.find(" NEW.COM "), std::string::npos);
    EXPECT_NE(text.find(" GONE.EXE "), std::string::npos);
    for (const char* name : {"AUTOEXEC.BAT", "NEW.TXT", "OLD.TXT"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
}

TEST_F(TwoTrackerFilesTest, EscapeDuringTheReportEndsWithoutViewingOrPrinting) {
    // A finished report would bring up the viewer's notice only with a viewer configured, so
    // without this line its absence below would prove nothing.
    program.record().setText(ConfigField::Viewer, "VIEW.COM");
    tree.writeFile("store/VIEW.COM", "#!/bin/sh\nexit 0\n");
    compareTheTwo('N', 'N');
    // The sum is the keys of compareTheTwo: Tabs, answers, Ctrl-Enter, first pick, second pick.
    // With 10 the Escape arrives when the last pick has been taken, while the report is being
    // written; a smaller number would cancel the dialog or a list.
    escapeAfterKeys(3 + 3 + 1 + 2 + 1); // after the second pick
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(escapeKeys_.escapesGiven, 1);
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_TRUE(program->messages.messagePending());
    EXPECT_EQ(program->messages.messageText().substr(0, 50),
              " Escape Key use Detected. Report creation aborted.");
    EXPECT_FALSE(shown("Press a key to view it."));
    EXPECT_FALSE(shown("Print the Report"));
    // What was written stays.
    EXPECT_TRUE(tree.exists("store/RPT/HARDDRIV.RPT"));
    expectAllGivenBack();
}

// The older file's last line without its line end: the report says where each section stops,
// and the message is on the top row while the viewer's notice waits, and again at the menu.
TEST_F(TwoTrackerFilesTest, AnIncompleteReportSaysSoInTheFileAndBeforeTheViewerStarts) {
    program.record().setText(ConfigField::Viewer, "VIEW.COM");
    tree.writeFile("store/VIEW.COM", "#!/bin/sh\nexit 0\n");
    ::chmod(tree.path("store/VIEW.COM").c_str(), 0755);
    std::string older = tree.readFile("store/SNT/PC1/D930501.SNT");
    // Removes the CR LF after OLD.TXT, the last file line. The directory section stays whole, so
    // the command goes ahead and meets the damage only while it compares; damage among the
    // directory lines would have ended it without a report.
    older.resize(older.size() - 2);
    tree.writeFile("store/SNT/PC1/D930501.SNT", older);
    compareTheTwo('N', 'N');
    program.keys->add({key::enter}); // the viewer's notice
    program.keys->add({key::enter}); // no printing
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);

    const std::string damaged =
        " Error: Tracker File D930501.SNT Is Damaged. The Report Is Incomplete.";
    const int notice = waitShowing("Press a key to view it.");
    // Stops the test before a negative result could be used as an index into the waits.
    ASSERT_GE(notice, 0);
    EXPECT_EQ(program.keys->waits[notice].row0.substr(1, damaged.size()), damaged);
    const int printing = waitShowing("Print the Report");
    ASSERT_GT(printing, notice);
    // The error has left the top row by the time the printer choice is up, yet it is pending again
    // once the command returns, so the user meets it a second time at the menu.
    EXPECT_EQ(program.keys->waits[printing].row0.find("Error"), std::string::npos);
    EXPECT_TRUE(program->messages.messagePending());
    EXPECT_EQ(program->messages.messageText().substr(0, damaged.size()), damaged);

    const std::string text = report();
    std::size_t marks = 0;
    for (std::size_t at = text.find("*** The tracker file is damaged here");
         at != std::string::npos; at = text.find("*** The tracker file is damaged here", at + 1))
        ++marks;
    // One mark for each section, modified, new and missing, since each reads the older file to its
    // end and stops at the same place.
    EXPECT_EQ(marks, 3u);
    EXPECT_NE(text.find("AUTOEXEC.BAT"), std::string::npos); // before the damage
    expectAllGivenBack();
}

// A newer file damaged anywhere, in its lines or in what they hold, is not compared: every file
// after the damage would be missing, or each section would stop and blame the older file. The
// message names the newer file.
TEST_F(TwoTrackerFilesTest, ADamagedNewerFileMakesNoReportAndIsNamed) {
    const std::string whole = tree.readFile("store/SNT/PC1/D930503.SNT");
    // Two directory lines, then AUTOEXEC.BAT, NEW.COM and NEW.TXT.
    const std::size_t second = 2 * directoryLineSize + 2 + fileLineSize;
    const std::string newCom = whole.substr(second, fileLineSize);
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the offset and
        // NEW.COM's line are handed in as arguments.
        void (*damage)(std::string& bytes, std::size_t second, const std::string& newCom);
    };
    const Case cases[] = {
        {"the last line cut",
         [](std::string& b, std::size_t, const std::string&) { b.resize(b.size() - 2); }},
        {"a file line twice",
         [](std::string& b, std::size_t at, const std::string& line) { b.insert(at, line); }},
        {"a directory line twice",
         [](std::string& b, std::size_t, const std::string&) {
             b.insert(directoryLineSize, b.substr(directoryLineSize, directoryLineSize));
         }},
        {"file lines out of order",
         [](std::string& b, std::size_t at, const std::string& line) {
             // Swaps AUTOEXEC.BAT and NEW.COM. This step overwrites NEW.COM's line, so the next
             // one takes it from the copy made beforehand.
             b.replace(at, fileLineSize, b.substr(at - fileLineSize, fileLineSize));
             b.replace(at - fileLineSize, fileLineSize, line);
         }},
        {"a directory that is not there",
         [](std::string& b, std::size_t at, const std::string&) { b[at + 12] = 3; }},
        {"a control character in a name",
         [](std::string& b, std::size_t at, const std::string&) { b[at + 1] = '\x07'; }},
        {"a directory no scan makes",
         [](std::string& b, std::size_t, const std::string&) {
             // Old and new text are both eight characters, so the line keeps its length and only
             // the name in it is at fault.
             b.replace(directoryLineSize, 8, "C:\\..\\X\\"); // over "C:\DOS\ "
         }},
    };
    const std::string message = " Error: Tracker File D930503.SNT Is Damaged. No Report Was Made.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the whole file, so that only one kind of damage is
        // present at a time.
        std::string newer = whole;
        c.damage(newer, second, newCom);
        tree.writeFile("store/SNT/PC1/D930503.SNT", newer);
        if (tree.exists("store/RPT/HARDDRIV.RPT")) tree.remove("store/RPT/HARDDRIV.RPT");
        program.keys->waits.clear();
        program->messages.clearPendingMessage();
        // Queues both picks and nothing for a printer choice: the newer file is checked after it
        // is picked and before the report is created.
        compareTheTwo('N', 'N');
        determineDriveChanges(driveChangesContext(*program));
        EXPECT_EQ(program.keys->remaining(), 0u);
        EXPECT_EQ(program->messages.messageText().substr(0, message.size()), message);
        EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
        EXPECT_FALSE(shown("Print the Report"));
        expectAllGivenBack();
    }
}

TEST_F(TwoTrackerFilesTest, AReportThatCannotBeCreatedIsToldAndPrintingIsStillOffered) {
    // A directory under the report's name passes the checks on the path and can be confirmed like
    // an existing file, but it cannot be opened for writing. The failure thus comes only when the
    // report is to be created.
    tree.makeDirectory("store/RPT/SUB.RPT");
    setText(program->driveChanges.reportFile, "D:\\RPT\\SUB.RPT");
    // The keys of compareTheTwo are spelled out here because the Y to the replace question has to
    // come between Ctrl-Enter and the first pick.
    program.keys->add({key::tab, key::tab, key::tab});
    program.keys->add("NNN");
    program.keys->add({key::ctrlEnter});
    program.keys->add({typed('Y')}); // replace it: a directory of that name is there
    program.keys->add({down, key::enter, key::enter});
    program.keys->add({key::enter}); // notice 00315
    program.keys->add({key::enter}); // no printing
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_TRUE(shown("The report file could not be created."));
    EXPECT_TRUE(shown("Print the Report"));
    EXPECT_EQ(program->messages.messageText().substr(0, 63),
              " Error! Can't create report file. Try a different report drive.");
    expectAllGivenBack();
}

// The PC's disk scanned into a tracker file as Create Tracker File leaves it, then changed.
class FreshScanTest : public test::DriveChangesTest {
protected:
    FreshScanTest() {
        tree.makeDirectory("pc/DOS");
        tree.writeFile("pc/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        tree.writeFile("pc/DOS/EDIT.COM", std::string(300, 'e'));
        tree.writeFile("pc/DOS/README.TXT", "read me");
        const std::int64_t morning = localTime(1993, 5, 3, 8, 30);
        for (const char* file : {"pc/AUTOEXEC.BAT", "pc/DOS/EDIT.COM", "pc/DOS/README.TXT"})
            tree.setModified(file, morning);
        Program& p = *program;
        StopSignal stop(p.bios);
        // EXPECT and not ASSERT, because the fatal checks of GoogleTest return from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(scanDrives(scanContext(p, stop)), ScanResult::Completed);
        finishScan(p.scan, p.screen, p.flags.quietMode != 0);
        EXPECT_TRUE(writeTrackerFile(trackerFileContext(p), "D:\\SNT\\PC1\\D930503A.SNT",
                                     p.scan.directoryTable, p.scan.fileTable));
        // The scan left its results in these two tables. They are freed once the file is written,
        // so that the command under test starts without them.
        p.recordTables.freeTable(p.scan.directoryTable);
        p.recordTables.freeTable(p.scan.fileTable);
        // The report's header shows this time as the tracker date, so it is fixed here instead of
        // being left to the moment the test runs.
        tree.setModified("store/SNT/PC1/D930503A.SNT", localTime(1993, 5, 3, 8, 45));

        // One change of each kind: EDIT.COM grows from 300 to 301 bytes, README.TXT goes and
        // NEW.EXE comes. NEW.EXE is dated 08:30, before the tracker file's 08:45, and must still
        // be reported as new: what counts is that the older list lacks it. AUTOEXEC.BAT stays as
        // it was and must not appear.
        tree.writeFile("pc/DOS/EDIT.COM", std::string(301, 'e'));
        tree.setModified("pc/DOS/EDIT.COM", localTime(1993, 5, 4, 9, 0));
        tree.remove("pc/DOS/README.TXT");
        tree.writeFile("pc/NEW.EXE", "MZ");
        tree.setModified("pc/NEW.EXE", morning);
    }
    std::string report() { return tree.readFile("store/RPT/HARDDRIV.RPT"); }
};

TEST_F(FreshScanTest, TheDrivesAreScannedAndTheReportTellsWhatChanged) {
    // Scanning is the default answer, so only one file is picked and the disk itself is the newer
    // side.
    program.keys->add({key::ctrlEnter, key::enter}); // the dialog as it comes, the newest file
    program.keys->add({key::escape});                // no printing
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);
    const int printing = waitShowing("Print the Report");
    ASSERT_GE(printing, 0);
    // Dated by the clock, against the tracker file's own date.
    const std::string text = report();
    EXPECT_NE(text.find(reportLine({{1, "As Of: 05/04/93 at 09:05"},
                                    {29, "PC1"},
                                    {47, "Tracker Date: 05/03/93 at 08:45"}})),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(nameLine("EDIT.COM", "C:\\DOS\\") +
                        detailLine("Current:", "93/05/04", "09:00", "301") +
                        detailLine("    Was:", "93/05/03", "08:30", "300")),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(nameLine("NEW.EXE", "C:\\") + detailLine("Current:", "93/05/03", "08:30", "2")),
        std::string::npos);
    EXPECT_NE(text.find(nameLine("README.TXT", "C:\\DOS\\") +
                        detailLine("    Was:", "93/05/03", "08:30", "7")),
              std::string::npos);
    EXPECT_EQ(text.find("AUTOEXEC.BAT"), std::string::npos);
    // Nothing saved.
    EXPECT_EQ(tree.list("store/SNT/PC1"), std::vector<std::string>{"D930503A.SNT"});
    expectAllGivenBack();
}

TEST_F(FreshScanTest, SaveYWritesTheFreshScanAfterTheReportAndListsItsDirectories) {
    // Five Tabs to the save answer, then Y. The name stays as offered, D930504A, made from the
    // clock's date of 4 May.
    program.keys->add({key::tab, key::tab, key::tab, key::tab, key::tab, typed('Y')});
    program.keys->add({key::ctrlEnter, key::enter});
    program.keys->add({key::escape}); // the list of scanned directories
    program.keys->add({key::escape}); // no printing
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(program.keys->remaining(), 0u);
    ASSERT_TRUE(tree.exists("store/SNT/PC1/D930504A.SNT"));
    // The list of directories comes after the report and before the printer choice.
    const int list = waitShowing("C:\\DOS\\");
    const int printing = waitShowing("Print the Report");
    EXPECT_GE(list, 0);
    EXPECT_GT(printing, list);

    // The saved file holds the scan as a Create would: compared with the disk, nothing changed.
    tree.remove("store/RPT/HARDDRIV.RPT");
    program.keys->waits.clear();
    // The list shows the newest file first, so Enter takes the scan just saved. The save answer is
    // back at N, so this run has no list of directories to leave.
    program.keys->add({key::ctrlEnter, key::enter, key::escape});
    determineDriveChanges(driveChangesContext(*program));
    const std::string text = report();
    for (const char* name : {"EDIT.COM", "NEW.EXE", "README.TXT", "AUTOEXEC.BAT"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    expectAllGivenBack();
}

TEST_F(FreshScanTest, EscapeDuringTheScanEndsWithoutAReportOrASave) {
    // The tree is tiny, and with a longer interval the scan could be over before it looks for an
    // Escape.
    program->escapeCheckInterval = std::chrono::nanoseconds(0);
    program.keys->add({key::tab, key::tab, key::tab, key::tab, key::tab, typed('Y')});
    program.keys->add({key::ctrlEnter, key::enter});
    // Five Tabs, the Y, Ctrl-Enter and the pick make eight keys. The Escape comes after them, when
    // the scan is next, and although saving was asked for, a scan cut short must leave no tracker
    // file.
    escapeAfterKeys(8); // once the tracker file is picked
    determineDriveChanges(driveChangesContext(*program));
    EXPECT_EQ(escapeKeys_.escapesGiven, 1);
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_EQ(program->messages.messageText().substr(0, 47),
              " Escape used during scan. Procedure Terminated.");
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));
    EXPECT_FALSE(tree.exists("store/SNT/PC1/D930504A.SNT"));
    expectAllGivenBack();
}

} // namespace
} // namespace snt
