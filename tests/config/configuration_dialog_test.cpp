/*
 * Runs the configuration dialog on queued keys and checks three things afterwards: what the screen
 * showed, the record in memory and SNT.CFG on disk. The fixture's tests start from a loaded
 * working configuration; the ConfigurationAtStartUp tests run the whole program instead. Keys are
 * queued before the run, and each key read leaves one entry in waits with the screen as it stood
 * then. An index into waits is therefore the number of keys used before that moment, and a change
 * to a key sequence shifts the indexes checked after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
#include "config/configuration_fixture.h"
#include "shell/command_contexts.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

using test::ConfiguredProgram;
using test::dialogFieldAt;
using test::fieldOf;
using test::TempTree;
using test::typed;
namespace key = test::key;

std::string text(const ConfigurationRecord& record, ConfigField field) {
    return std::string(record.text(field));
}

// A program whose record is a working configuration on C:, with SNT.CFG written from it.
class ConfigurationDialogTest : public ::testing::Test {
protected:
    // The file has to be there before loadConfiguration runs, since the record and the options are
    // filled from it.
    ConfigurationDialogTest() {
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        loadConfiguration(configurationLoadContext(*program));
    }
    // The dialog has twelve fields. Enter moves to the next one and, on the last, ends the entry,
    // so twelve from field 1 go through the whole dialog.
    void enterThrough(int fields) {
        for (int f = 0; f < fields; ++f)
            program.keys->add({key::enter});
    }
    const std::vector<test::KeyWait>& waits() { return program.keys->waits; }
    ConfigurationRecord& record() { return program.record(); }

    // Declared before the program, which is built on it: members are made in this order and
    // destroyed in reverse, so the directory outlives its user.
    TempTree tree;
    ConfiguredProgram program{tree, {}};
};

TEST_F(ConfigurationDialogTest, EscapeAtTheFirstShowChangesNothing) {
    auto memory = program->bios.textMemory();
    // A copy is needed because memory is a view of the live screen, which the dialog draws over.
    const std::vector<std::uint8_t> screenBefore(memory.begin(), memory.end());
    const std::string fileBefore = tree.readFile("SNT.CFG");
    std::span<const std::uint8_t, configRecordSize> bytes = record().bytes();
    // Copied for the same reason: the record itself may change during the run.
    const std::string recordBefore(bytes.begin(), bytes.end());
    // Edits made before Escape go nowhere.
    program.keys->add("D:\\ELSEWHERE");
    program.keys->add({key::enter});
    program.keys->add("X");
    program.keys->add({key::escape});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Abandoned);
    EXPECT_EQ(std::string(record().bytes().begin(), record().bytes().end()), recordBefore);
    EXPECT_EQ(tree.readFile("SNT.CFG"), fileBefore);
    // The options in use are separate from the record, so they are checked on their own.
    EXPECT_EQ(program.configuration().options.pageLength, 59);
    EXPECT_EQ(program.configuration().options.detailedReport, 1);
    EXPECT_EQ(program.configuration().configurationOpened, 1);
    EXPECT_FALSE(program->messages.noticePending());
    EXPECT_FALSE(program->messages.messagePending());
    // The view now shows the screen after the dialog, so equality means that the window is gone
    // and what lay under it is back.
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), screenBefore);
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
}

TEST_F(ConfigurationDialogTest, AMissingScanDirectorySendsTheCursorToFieldOneAndACorrectionSaves) {
    tree.makeDirectory("TRACK");
    // Set in the record only. SNT.CFG still holds the working configuration, so the path found in
    // it at the end must come from the save.
    record().setText(ConfigField::ScanDirectory, "C:\\NOWHERE");
    enterThrough(12);
    program.keys->add({key::enter}); // the notice
    program.keys->add("C:\\TRACK");
    // Typing goes over the old text: the 8 characters of "C:\TRACK" on the 10 of "C:\NOWHERE"
    // leave "RE", which the two deletes remove.
    program.keys->add({key::del, key::del});
    enterThrough(12);
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Saved);
    // Twelve Enters, one for the notice, eight characters with two deletes, and twelve Enters
    // again.
    ASSERT_EQ(waits().size(), 12u + 1u + 10u + 12u);
    // Entry 12 follows the twelve Enters, so the directory is checked when the entry ends and not
    // when field 1 is left.
    EXPECT_NE(waits()[12].screen.find("does not exist"), std::string::npos) << waits()[12].screen;
    EXPECT_EQ(dialogFieldAt(waits()[13].cursorRow), 1);
    // Shown again as the user left it.
    EXPECT_NE(waits()[13].screen.find("C:\\NOWHERE"), std::string::npos);
    // The backslash at the end was not typed; the dialog adds it before the record and the file
    // are written.
    EXPECT_EQ(text(record(), ConfigField::ScanDirectory), "C:\\TRACK\\");
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::ScanDirectory), "C:\\TRACK\\");
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
}

// A host path typed for a directory: the field then holds the DOS path that stands for it,
// which Enter keeps, or the notice says that it lies on no drive and the field keeps it.
TEST_F(ConfigurationDialogTest, AHostPathTypedForADirectoryIsAnsweredWithItsDosPath) {
    tree.makeDirectory("reports");
    // A second tree lies outside the first, so no DOS path can stand for it.
    const test::TempTree elsewhere; // on no drive: C: is the tree
    struct Case {
        int field;
        std::string typed;
        const char* notice;
        std::string shownAfter;
    };
    // The space that ends the first shownAfter proves that nothing of the longer host path is left
    // behind the DOS path.
    for (const Case& c : {Case{2, tree.path("reports"), "goes into the field", "C:\\REPORTS\\ "},
                          Case{1, elsewhere.root(), "lies on no drive of", elsewhere.root()}}) {
        SCOPED_TRACE(c.typed);
        // The program is shared by both cases, so the entries of the first must go before indexes
        // are counted for the second.
        program.keys->waits.clear();
        if (c.field == 2) program.keys->add({key::enter});
        program.keys->add(c.typed);
        // Ctrl-Enter ends the entry from whatever field the cursor is in, without passing the
        // others.
        program.keys->add({key::ctrlEnter});
        program.keys->add({key::enter}); // the notice
        // The same key is answered differently: field 2 now holds a DOS path and is saved, while
        // field 1 still holds the host path and brings the notice again.
        program.keys->add({key::ctrlEnter});
        const bool answered = c.field == 2;
        if (!answered) program.keys->add({key::enter, key::escape}); // the notice again, and out
        EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
                  answered ? ConfigurationDialogResult::Saved
                           : ConfigurationDialogResult::Abandoned);
        // The notice follows the typed characters and Ctrl-Enter, and for field 2 also the Enter
        // that led there: a path of 20 characters puts it at 22, or at 21 for field 1.
        const std::size_t notice = c.typed.size() + (answered ? 2 : 1);
        ASSERT_GT(waits().size(), notice + 1);
        EXPECT_NE(waits()[notice].screen.find(c.notice), std::string::npos)
            << waits()[notice].screen;
        EXPECT_EQ(dialogFieldAt(waits()[notice + 1].cursorRow), c.field);
        EXPECT_NE(waits()[notice + 1].screen.find(c.shownAfter), std::string::npos)
            << waits()[notice + 1].screen;
    }
    // The second case was abandoned, so the file must still hold what the first one saved.
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::ReportDirectory), "C:\\REPORTS\\");
}

TEST_F(ConfigurationDialogTest, AnEmptyReportDirectoryIsAccepted) {
    // The directory exists but has no files in it, and that must be enough.
    tree.makeDirectory("EMPTY");
    program.keys->add({key::enter});
    program.keys->add("c:\\empty");
    program.keys->add({key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Saved);
    // Typed in small letters without a backslash, stored in capitals with one.
    EXPECT_EQ(text(record(), ConfigField::ReportDirectory), "C:\\EMPTY\\");
}

TEST_F(ConfigurationDialogTest, DriveListsAreCutAtTheFirstSpaceAndHoldOnlyLetters) {
    // Four Enters lead to field 5, the drives to include; the Enter after "a b" leads to field 6,
    // the drives to exclude.
    program.keys->add({key::enter, key::enter, key::enter, key::enter});
    program.keys->add("a b");
    program.keys->add({key::enter});
    program.keys->add("c1");
    // Fields 6 to 12, which ends the entry and starts the checks.
    enterThrough(7);
    program.keys->add({key::enter});  // the drive-list notice
    program.keys->add({key::escape}); // back in field 6, and left
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Abandoned);
    // The last two keys answered the notice and the dialog shown after it, so the notice is the
    // entry before the last.
    const test::KeyWait& notice = waits()[waits().size() - 2];
    EXPECT_NE(notice.screen.find("Drive lists take letters"), std::string::npos) << notice.screen;
    // Field 5 passes because "a b" is cut to "A"; only the digit in "C1" is refused.
    EXPECT_EQ(dialogFieldAt(waits().back().cursorRow), 6);
    // The record keeps the entries, rejected or not; the file is not written.
    EXPECT_EQ(text(record(), ConfigField::IncludeDrives), "A");
    // Escape after a refused entry does not put the record back, unlike Escape at the first show.
    EXPECT_EQ(text(record(), ConfigField::ExcludeDrives), "C1");
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::IncludeDrives), "");
}

TEST_F(ConfigurationDialogTest, AViewerThatIsNowhereSendsTheCursorToFieldFour) {
    tree.makeDirectory("BIN");
    // The file is only in BIN, so the bare name typed first is not found and the name with its
    // directory is.
    tree.writeFile("BIN/VIEW.COM", "x");
    // Tab moves on without changing a field; three of them lead from field 1 to field 4.
    program.keys->add({key::tab, key::tab, key::tab});
    program.keys->add("view.com");
    program.keys->add({key::ctrlEnter});
    program.keys->add({key::enter}); // the notice
    // Once it is found it is taken.
    program.keys->add({key::home});
    // Typed from the start of the field, the 12 characters cover all 8 of the old name, so nothing
    // has to be deleted.
    program.keys->add("bin\\view.com");
    program.keys->add({key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Saved);
    // Three tabs, the eight characters of "view.com" and Ctrl-Enter come before it.
    std::size_t notice = 3 + 8 + 1;
    ASSERT_GT(waits().size(), notice + 1);
    EXPECT_NE(waits()[notice].screen.find("viewer was not found"), std::string::npos);
    EXPECT_EQ(dialogFieldAt(waits()[notice + 1].cursorRow), 4);
    // The path is kept relative as typed, only in capitals; no drive is put before it.
    EXPECT_EQ(text(record(), ConfigField::Viewer), "BIN\\VIEW.COM");
}

TEST_F(ConfigurationDialogTest, APageLengthOfZeroCannotBeLeftAndSevenIsStoredAsOneDigit) {
    program.keys->add({key::tab, key::tab, key::tab, key::tab, key::tab, key::tab, key::tab});
    // The field holds "59": "0" goes over the "5" and the delete takes the "9", leaving a plain
    // "0".
    program.keys->add({typed('0'), key::del, key::enter});
    program.keys->add({key::enter}); // the message box
    program.keys->add({key::home, typed('7'), key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Saved);
    // Seven tabs and three keys. The box comes on the Enter that would leave field 8, before the
    // later fields are reached, so zero is refused in the field itself.
    const std::size_t box = 7 + 3;
    ASSERT_GT(waits().size(), box + 1);
    EXPECT_NE(waits()[box].screen.find("Number too small"), std::string::npos)
        << waits()[box].screen;
    EXPECT_EQ(dialogFieldAt(waits()[box + 1].cursorRow), 8);
    // One digit, without a zero or a space before it.
    EXPECT_EQ(text(record(), ConfigField::PageLength), "7");
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::PageLength), "7");
    EXPECT_EQ(program.configuration().options.pageLength, 7);
}

TEST_F(ConfigurationDialogTest, APageLengthWithALetterSendsTheCursorBackToItsField) {
    // The run below starts the dialog at field 8, so no tabs are needed. The field has two
    // positions, and the second character moves the cursor on.
    program.keys->add("1a");             // fills the field: on to the next one
    program.keys->add({key::ctrlEnter}); // the rest passes
    program.keys->add({key::enter});     // the notice
    program.keys->add("12");
    program.keys->add({key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 8),
              ConfigurationDialogResult::Saved);
    // Two characters, Ctrl-Enter, one Enter for the notice, two characters and Ctrl-Enter.
    ASSERT_EQ(waits().size(), 7u);
    // Entry 3 comes after Ctrl-Enter: a letter passes when the field is left and is refused only
    // when the entry ends, unlike a zero.
    EXPECT_NE(waits()[3].screen.find("digits 0-9 only"), std::string::npos) << waits()[3].screen;
    EXPECT_EQ(dialogFieldAt(waits()[4].cursorRow), 8);
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::PageLength), "12");
    EXPECT_EQ(program.configuration().options.pageLength, 12);
}

TEST_F(ConfigurationDialogTest, AFileThatCannotBeWrittenPostsTheWriteErrorAndKeepsTheEntries) {
    // Reading still works, so the entries pass their checks and only the write fails.
    tree.makeReadOnly("SNT.CFG");
    program.keys->add({key::tab, key::tab});
    program.keys->add("newpc");
    program.keys->add({key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::NotSaved);
    // The error is left pending as a message, which is kept apart from the notice that follows a
    // good save.
    EXPECT_TRUE(program->messages.messagePending());
    // Only the first 50 characters are compared, so what may follow them is left open.
    EXPECT_EQ(program->messages.messageText().substr(0, 50),
              " Error! A Write Error Occurred Saving Config File.");
    EXPECT_FALSE(program->messages.noticePending());
    // The failed write does not undo the entry: the new name stays in the record.
    EXPECT_EQ(text(record(), ConfigField::PcName), "NEWPC");
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
}

TEST_F(ConfigurationDialogTest, AfterASaveTheNextMainMenuShowsTheNoticeAndTheNewValuesHold) {
    program->screen.showScreen(Screen::ColourBackground, {.noWait = true}); // as at start-up
    // F from the menu; the PC name and the detail option changed; saved with Enter through.
    program.keys->add({typed('f'), key::enter});
    // Two Enters lead to field 3 for the PC name and four more from there to field 7. The single
    // "n" fills that field and moves on by itself, which leaves fields 8 to 12 for the five
    // Enters.
    program.keys->add({key::enter, key::enter});
    program.keys->add("office");
    program.keys->add({key::enter, key::enter, key::enter, key::enter});
    program.keys->add("n");
    enterThrough(5);
    program.keys->add({key::escape, typed('y')}); // the menu, and leaving
    runMainMenu(*program);
    // No key left over shows that the run went the whole planned way, which the count from the end
    // below relies on.
    EXPECT_EQ(program.keys->remaining(), 0u);
    const std::vector<test::KeyWait>& seen = waits();
    ASSERT_GE(seen.size(), 2u);
    // The last key, "y", answered the question about leaving; the Escape before it was read by the
    // menu, so that entry shows the menu after the save.
    const test::KeyWait& menu = seen[seen.size() - 2];
    EXPECT_EQ(menu.row0.substr(1, 35), " Configuration File Has Been Saved.") << menu.screen;
    // Blank to the end of the row: nothing of the background's title is left beside it.
    EXPECT_EQ(menu.row0.substr(36), std::string(44, ' ')) << menu.row0;
    EXPECT_NE(menu.screen.find("X -> Exit"), std::string::npos);
    EXPECT_EQ(text(record(), ConfigField::PcName), "OFFICE");
    // The new value is in use at once, without loading the file again, and the option beside it
    // keeps its old one.
    EXPECT_EQ(program.configuration().options.detailedReport, 0);
    EXPECT_EQ(program.configuration().options.reportModified, 1);
    const std::string file = tree.readFile("SNT.CFG");
    EXPECT_EQ(fieldOf(file, ConfigField::PcName), "OFFICE");
    EXPECT_EQ(fieldOf(file, ConfigField::Detailed), "N");
}

TEST(ConfigurationAtStartUp, AFirstStartInAnEmptyDirectorySavesWithEnterAndShowsTheNotice) {
    TempTree tree;
    ConfiguredProgram program(tree, {});
    // There is no SNT.CFG, so the dialog opens by itself, and twelve Enters accept the values it
    // offers.
    for (int field = 0; field < 12; ++field)
        program.keys->add({key::enter});
    program.keys->add({key::escape, typed('y')});
    EXPECT_EQ(runProgram(*program), 0);
    EXPECT_EQ(program.keys->remaining(), 0u);
    // Twelve in the dialog, then the menu at 12 and the question about leaving at 13.
    ASSERT_EQ(program.keys->waits.size(), 14u);
    EXPECT_NE(program.keys->waits[0].screen.find("Configure Zuzorezud"), std::string::npos);
    EXPECT_EQ(program.keys->waits[12].row0.substr(1, 35), " Configuration File Has Been Saved.");
    const std::string file = tree.readFile("SNT.CFG");
    ASSERT_EQ(file.size(), 179u);
    // These are the values a first start offers: both directories C:\, 59 lines a page, every
    // option on and the rest empty.
    EXPECT_EQ(file, test::configurationFile(
                        {"C:\\", "C:\\", "", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"}));
}

TEST(ConfigurationAtStartUp, LeavingTheDialogForAMissingDirectoryEndsTheProgramWithoutTheMenu) {
    TempTree tree;
    // C:\GONE is never made in the tree, so the file loads but its scan directory fails the check.
    tree.writeFile("SNT.CFG", test::configurationFile({"C:\\GONE\\", "C:\\", "", "", "", "", "Y",
                                                       "59", "Y", "Y", "Y", "Y"}));
    ConfiguredProgram program(tree, {});
    program.keys->add({key::enter, key::escape}); // the notice, then Escape on the dialog
    auto memory = program->bios.textMemory();
    const std::vector<std::uint8_t> screenBefore(memory.begin(), memory.end());
    EXPECT_EQ(runProgram(*program), 0);
    EXPECT_EQ(program.keys->remaining(), 0u);
    // Just the notice and the dialog: a menu would have waited for a third key.
    ASSERT_EQ(program.keys->waits.size(), 2u);
    EXPECT_NE(program.keys->waits[0].screen.find("does not exist"), std::string::npos);
    EXPECT_EQ(test::dialogFieldAt(program.keys->waits[1].cursorRow), 1);
    // Ended as from the menu: the background down, the cursor at the start of row 24.
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), screenBefore);
    EXPECT_EQ(program->bios.readCursor().row, 24);
    EXPECT_EQ(program->bios.readCursor().column, 0);
}

TEST(ConfigurationAtStartUp, TheUnattendedScanLoadsAWorkingConfigurationWithoutAWindow) {
    TempTree tree;
    tree.writeFile("SNT.CFG", test::configurationFile({"C:\\", "C:\\", "PC1", "", "", "", "N", "30",
                                                       "Y", "Y", "N", "Y"}));
    tree.makeDirectory("PC1"); // the tracker directory: the scan asks nothing
    ConfiguredProgram program(tree, {});
    // No keys are queued, and the empty waits below show that none was asked for.
    program->dos.setCommandTail({"/SCAN", "/QUIET"});
    EXPECT_EQ(runProgram(*program), 0);
    EXPECT_TRUE(program.keys->waits.empty());
    // A first start offers 59, so 30 can only have come from the file, as does the "N" that turns
    // reportMissing off.
    EXPECT_EQ(program.configuration().options.pageLength, 30);
    EXPECT_EQ(program.configuration().options.reportMissing, 0);
    EXPECT_EQ(text(program.record(), ConfigField::PcName), "PC1");
}

} // namespace
} // namespace snt
