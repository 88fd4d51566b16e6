/*
 * Plays scripts of keys to the command that creates a tracker file, over a temporary directory
 * that stands for drive C:. Usually run() carries out the whole command and hands back the user,
 * whose screens[n] is what was shown when key n was waited for. The tests compare those screens,
 * the message left pending and the files in the tree. The dialog's texts live in the program and
 * pass from one run to the next, so the order of runs within a test matters. The last two tests
 * call createCheck and ensureTrackerDirectory directly.
 */
#include <gtest/gtest.h>

#include "shell/command_contexts.h"
#include "support/dos_fixture.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_fixture.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_lock.h"

namespace snt {
namespace {

using test::key::enter;
using test::key::escape;

std::vector<std::uint16_t> typedText(const std::string& text) {
    std::vector<std::uint16_t> keys;
    for (char c : text)
        keys.push_back(test::typed(c));
    return keys;
}

// Joins single keys and whole key vectors into one script, in argument order: keys(enter,
// typedText("AB"), 'Y') gives four keys. A single part is narrowed to one 16-bit code, so 'Y' goes
// in as 59h.
template <class... Parts> std::vector<std::uint16_t> keys(const Parts&... parts) {
    std::vector<std::uint16_t> all;
    auto add = [&](const auto& part) {
        if constexpr (std::is_same_v<std::decay_t<decltype(part)>, std::vector<std::uint16_t>>)
            all.insert(all.end(), part.begin(), part.end());
        else
            all.push_back(static_cast<std::uint16_t>(part));
    };
    (add(parts), ...);
    return all;
}

class CreateCommandTest : public ::testing::Test {
protected:
    CreateCommandTest() {
        tree.makeDirectory("c");
        program = test::makeProgram(tree, "C=" + tree.path("c"));
        // With no interval between looks at the keyboard, the tests that act through onLook can
        // catch the scan at an exact point.
        program->escapeCheckInterval = {};
        configure("C:\\SNT", "PC1");
    }
    // Changes the configuration record alone. A dialog that has been used keeps its own texts
    // until configurationOpened is set.
    void configure(const std::string& scanDirectory, const std::string& pcName) {
        program->configuration.record.setText(ConfigField::ScanDirectory, scanDirectory);
        program->configuration.record.setText(ConfigField::PcName, pcName);
    }
    // Runs the command with the keys; every wait must find its key.
    test::WatchingUser& run(const std::vector<std::uint16_t>& script) {
        // The user of the run before is destroyed here, so a reference returned by an earlier
        // run() must not be used after the next one.
        user = std::make_unique<test::WatchingUser>(program->bios, script);
        createTrackerFile(createTrackerContext(*program));
        // Together these two pin the number of waits: a key left over means the command asked too
        // seldom, an unanswered wait that it asked too often.
        EXPECT_TRUE(user->scriptUsedUp());
        EXPECT_EQ(user->unanswered, 0);
        // The scan's tables must be freed however the command ended, also when the dialog was left
        // with Escape.
        EXPECT_FALSE(program->scan.directoryTable.exists());
        EXPECT_FALSE(program->scan.fileTable.exists());
        return *user;
    }
    // The trailing blanks are cut off and the leading one kept, so expected messages start with a
    // blank. A text of blanks alone gives "": npos + 1 is 0.
    std::string pending() const {
        if (!program->messages.messagePending()) return "";
        std::string text(program->messages.messageText());
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    static std::string row0(const std::string& screen) {
        return screen.substr(0, screen.find('\n'));
    }

    // Members are destroyed in reverse order: the user first, which was given the program's bios,
    // then the program, and last the tree its drive lies in.
    test::TempTree tree;
    std::unique_ptr<Program> program;
    std::unique_ptr<test::WatchingUser> user;
};

TEST_F(CreateCommandTest, FirstUseOffersTheConfigurationAsksForTheDirectoryAndWritesTheFile) {
    tree.writeFile("c/CONFIG.SYS", "FILES=30\r\n");
    test::WatchingUser& shown = run(keys(enter, enter, enter, 'Y', escape));
    // One screen for each key: the dialog's three fields, the question, the list.
    ASSERT_EQ(shown.screens.size(), 5u);
    // The configuration supplies the first two texts; the third is the file name the dialog offers
    // by itself.
    for (const char* offered : {"C:\\SNT", "PC1", "D930504A"})
        EXPECT_NE(shown.screens[0].find(offered), std::string::npos) << offered;
    EXPECT_NE(shown.screens[3].find("C:\\SNT\\PC1\\"), std::string::npos) << shown.screens[3];
    // The list of what was scanned, the new directories among it.
    for (const char* listed : {"C:\\", "C:\\SNT\\", "C:\\SNT\\PC1\\"})
        EXPECT_NE(shown.screens[4].find("\n" + std::string(listed) + "\n"), std::string::npos)
            << listed;
    // Three directories (the root, SNT and PC1) of 82 bytes, one file (CONFIG.SYS) of 26 and 2
    // bytes more: 274.
    EXPECT_EQ(tree.readFile("c/SNT/PC1/D930504A.SNT").size(), 3u * 82 + 2 + 26);
    EXPECT_EQ(pending(), "");
}

TEST_F(CreateCommandTest, ANameTypedInLowerCaseIsStoredInUpperCase) {
    test::makeDirectories(tree, "c/SNT/PC1");
    run(keys(enter, enter, typedText("d930504b"), enter, escape));
    EXPECT_TRUE(tree.exists("c/SNT/PC1/D930504B.SNT"));
    EXPECT_EQ(std::string(program->createDialog.trackerName.begin(),
                          program->createDialog.trackerName.begin() + 8),
              "D930504B");
}

TEST_F(CreateCommandTest, NamesWithOtherCharactersAreRefusedAndTheDialogComesBackWithThem) {
    test::makeDirectories(tree, "c/SNT/PC1");
    // The three names have eight characters each, so it is the character in the middle that is
    // refused and not the length.
    for (const char* name : {"BAD-NAME", "BAD_NAME", "BAD.NAME"}) {
        test::WatchingUser& shown = run(keys(enter, enter, typedText(name), enter, escape));
        const std::string& again = shown.screens.back(); // the dialog again, at its Escape
        EXPECT_NE(row0(again).find("Filename can only contain A-Z or 0-9"), std::string::npos)
            << name;
        EXPECT_NE(again.find(name), std::string::npos) << name; // kept as typed
    }
    EXPECT_EQ(tree.list("c/SNT/PC1"), std::vector<std::string>{});
}

// A host path typed for the scan directory: the dialog comes back with the DOS path that stands
// for it in the field, which the next accept takes; or with the words that it lies on no drive.
TEST_F(CreateCommandTest, AHostPathForTheScanDirectoryIsAnsweredWithItsDosPath) {
    test::makeDirectories(tree, "c/reports/PC1");
    // The tree's root lies above the directory mapped as C:, so no DOS path can stand for it.
    test::WatchingUser& onNoDrive = run(keys(typedText(tree.root()), enter, enter, enter, escape));
    EXPECT_NE(row0(onNoDrive.screens.back())
                  .find(" That Host Path Lies On No Drive Of This PC: SNT_DRIVES Maps The Drives."),
              std::string::npos)
        << onNoDrive.screens.back();
    EXPECT_NE(onNoDrive.screens.back().find(tree.root()), std::string::npos);

    test::WatchingUser& inField =
        run(keys(typedText(tree.path("c/reports")), enter, enter, enter, escape));
    const std::string& again = inField.screens.back();
    EXPECT_NE(row0(again).find(" That Was A Host Path: The Field Now Holds Its DOS Path."),
              std::string::npos)
        << again;
    // The blank after the closing backslash shows that nothing of the longer host path is left
    // behind it in the field.
    EXPECT_NE(again.find("C:\\REPORTS\\ "), std::string::npos) << again;
    // Escape kept the converted path in the dialog, so three Enters accept it. PC1 exists below
    // it, hence no question.
    run(keys(enter, enter, enter, escape)); // taken as it stands: the scan, then its list
    EXPECT_TRUE(tree.exists("c/reports/PC1/D930504A.SNT"));
    EXPECT_FALSE(tree.exists("c/SNT"));
}

TEST_F(CreateCommandTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysY) {
    test::makeDirectories(tree, "c/SNT/PC1");
    tree.writeFile("c/SNT/PC1/D930504A.SNT", "old");
    test::WatchingUser& shown = run(keys(enter, enter, enter, 'N',    // no
                                         enter, enter, enter, escape, // Escape is no too
                                         enter, enter, enter, 'y', escape));
    // The three rounds take 4 + 4 + 5 keys. The question stands at screens 3, 7 and 11, the dialog
    // is back at 4 and 8, and the list is screen 12.
    ASSERT_EQ(shown.screens.size(), 13u);
    EXPECT_NE(shown.screens[3].find("This tracker file exists: D930504A "), std::string::npos);
    for (int again : {4, 8})
        EXPECT_NE(row0(shown.screens[again]).find("Enter a Different Scan File Name."),
                  std::string::npos);
    // The old file was scanned too: it is a file of the drive.
    EXPECT_EQ(tree.readFile("c/SNT/PC1/D930504A.SNT").size(), 3u * 82 + 2 + 26);
}

TEST_F(CreateCommandTest, AnEmptyPcNamePutsTheFileInTheScanDirectoryAndARootIsNeverQuestioned) {
    tree.makeDirectory("c/SNT");
    configure("C:\\SNT", "");
    run(keys(enter, enter, enter, escape));
    EXPECT_TRUE(tree.exists("c/SNT/D930504A.SNT"));
    // Without this the dialog would still hold C:\SNT from the run above and the new configuration
    // would not be seen.
    program->configuration.configurationOpened = 1; // the configured texts again
    configure("C:\\", "");
    // Screen 3 follows the three fields directly, so the list there proves that no question came
    // between.
    EXPECT_NE(run(keys(enter, enter, enter, escape)).screens[3].find("Directories Scanned"),
              std::string::npos);
    EXPECT_TRUE(tree.exists("c/D930504A.SNT"));
}

TEST_F(CreateCommandTest, DecliningTheDirectoryBringsTheDialogBackAndEscapeThereScansNothing) {
    test::WatchingUser& shown = run(keys(enter, enter, enter, 'N', escape));
    ASSERT_EQ(shown.screens.size(), 5u);
    EXPECT_NE(row0(shown.screens[4]).find("Enter a Different Scan Directory or PC Name and Retry."),
              std::string::npos);
    EXPECT_FALSE(tree.exists("c/SNT"));
    EXPECT_EQ(pending(), "");
}

TEST_F(CreateCommandTest, EscapeDuringTheScanWritesNothingAndLeavesItsMessage) {
    test::makeDirectories(tree, "c/SNT/PC1");
    // Not through run(): onLook has to be set before the command starts, and the Escape is no part
    // of the script.
    user = std::make_unique<test::WatchingUser>(program->bios, keys(enter, enter, enter));
    user->onLook = [&](Keyboard& keyboard) {
        // The table exists only while the scan is under way, so the dialog never gets this Escape.
        // The check for an empty keyboard keeps a second one from piling up.
        if (program->scan.directoryTable.exists() && keyboard.empty())
            keyboard.push(DecodedKey{escape, 0});
    };
    createTrackerFile(createTrackerContext(*program));
    EXPECT_EQ(pending(), " Escape used during scan. Procedure Terminated.");
    EXPECT_EQ(tree.list("c/SNT/PC1"), std::vector<std::string>{});
    EXPECT_FALSE(program->scan.directoryTable.exists());
}

TEST_F(CreateCommandTest, WhatTheUserTypedStaysUntilTheConfigurationDialogHasBeenOpened) {
    // Only PC2 is made: had the dialog gone on with PC1, a question would have come and upset the
    // script.
    test::makeDirectories(tree, "c/SNT/PC2");
    // PC2 typed over PC1.
    run(keys(enter, typedText("PC2"), enter, enter, escape));
    EXPECT_TRUE(tree.exists("c/SNT/PC2/D930504A.SNT"));
    EXPECT_NE(run(keys(escape)).screens[0].find("PC2"), std::string::npos);
    program->configuration.configurationOpened = 1;
    const std::string reset = run(keys(escape)).screens[0];
    EXPECT_EQ(reset.find("PC2"), std::string::npos);
    EXPECT_NE(reset.find("PC1"), std::string::npos);
}

TEST_F(CreateCommandTest, AFileThatCannotBeWrittenLeavesTheOutputMessageAfterTheList) {
    test::makeDirectories(tree, "c/SNT/PC1");
    // A read-only file where the new file is first written.
    tree.writeFile("c/SNT/PC1/D930504A.$$$");
    tree.makeReadOnly("c/SNT/PC1/D930504A.$$$");
    test::WatchingUser& shown = run(keys(enter, enter, enter, escape));
    // Three fields and the list: the failure to write does not keep the list from being shown.
    ASSERT_EQ(shown.screens.size(), 4u);
    EXPECT_NE(shown.screens[3].find("C:\\SNT\\PC1\\"), std::string::npos);
    EXPECT_EQ(pending(), outputFileMessage);
    EXPECT_FALSE(tree.exists("c/SNT/PC1/D930504A.SNT"));
}

// Another run writing in the tracker directory: its message after the list, nothing written.
TEST_F(CreateCommandTest, AnotherRunWritingInTheTrackerDirectoryIsToldAndNothingIsWritten) {
    test::makeDirectories(tree, "c/SNT/PC1");
    tree.writeFile("c/SNT/PC1/D930504A.SNT", "an older scan");
    // A second DOS over the same host directory plays the other run; its lock has to hold against
    // the program's own.
    auto other = test::makeDos({"SNT_DRIVES=C=" + tree.path("c")}, tree.path("c"));
    TrackerDirectoryLock writing(*other);
    ASSERT_EQ(writing.take("C:\\SNT\\PC1\\"), TrackerLock::Taken);
    // The dialog, the question whether to replace the file, the list.
    test::WatchingUser& shown = run(keys(enter, enter, enter, 'Y', escape));
    ASSERT_EQ(shown.screens.size(), 5u);
    EXPECT_NE(shown.screens[4].find("C:\\SNT\\PC1\\"), std::string::npos);
    EXPECT_EQ(pending(), " Another Scan Is Writing In C:\\SNT\\PC1\\ Now. Retry Later.");
    EXPECT_EQ(tree.readFile("c/SNT/PC1/D930504A.SNT"), "an older scan");
    writing.release();
    // The lock leaves no file of its own behind once released, nor does the refused run.
    EXPECT_EQ(tree.list("c/SNT/PC1"), std::vector<std::string>{"D930504A.SNT"});
    run(keys(enter, enter, enter, 'Y', escape));
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(tree.readFile("c/SNT/PC1/D930504A.SNT").size(), 3u * 82 + 2 + 26); // the old file
}

TEST_F(CreateCommandTest, DirectoriesThatCouldNotBeReadAreToldAfterTheScan) {
    test::makeDirectories(tree, "c/SNT/PC1");
    tree.makeDirectory("c/A");
    tree.makeDirectory("c/B");
    user = std::make_unique<test::WatchingUser>(program->bios, keys(enter, enter, enter, escape));
    // B goes once the root's listing has found it (C:\, A, B), before it is listed itself.
    user->onLook = [&](Keyboard&) {
        // The count is 3 just for a moment, as SNT is still to come from the root's listing.
        // Asking whether B exists makes the removal happen once.
        if (program->scan.directoryTable.exists() &&
            program->scan.directoryTable.recordCount == 3 && tree.exists("c/B"))
            tree.remove("c/B");
    };
    createTrackerFile(createTrackerContext(*program));
    EXPECT_EQ(pending(), " Warning: 1 directory could not be read; its files are not recorded.");
    // Unreadable directories give a warning and do not stop the file from being written.
    EXPECT_TRUE(tree.exists("c/SNT/PC1/D930504A.SNT"));
}

TEST_F(CreateCommandTest, UnattendedAnExistingFileIsRefusedWithoutWindowOrMessage) {
    test::makeDirectories(tree, "c/SNT/PC1");
    tree.writeFile("c/SNT/PC1/D930504.SNT", "today's");
    program->flags.unattendedMode = 1;
    // A user without keys: a window would show in screens, and a wait for a key in unanswered.
    user = std::make_unique<test::WatchingUser>(program->bios, std::vector<std::uint16_t>{});
    std::string name = "D930504", path;
    // The span points into name's own buffer. The name assigned below has the same seven
    // characters, so it is written in place and the span still fits; a longer one would be cut
    // short.
    std::span<std::uint8_t> characters(reinterpret_cast<std::uint8_t*>(name.data()), name.size());
    EXPECT_FALSE(createCheck(createCheckContext(*program), "C:\\SNT", "PC1", characters, path));
    EXPECT_EQ(pending(), "");
    name = "D930505";
    EXPECT_TRUE(createCheck(createCheckContext(*program), "C:\\SNT", "PC1", characters, path));
    EXPECT_EQ(path, "C:\\SNT\\PC1\\D930505.SNT");
    EXPECT_TRUE(user->screens.empty());
    EXPECT_EQ(user->unanswered, 0);
}

TEST_F(CreateCommandTest, TheTrackerDirectoryMustExistOrIsMadeFromTheTopDown) {
    // One key for each of the two calls that ask: 'Y' for C:\SNT\PC1\, 'y' for C:\FILE\PC1\.
    user = std::make_unique<test::WatchingUser>(program->bios, keys('Y', 'y'));
    std::string missing = "c:\\snt\\pc1\\";
    EXPECT_FALSE(ensureTrackerDirectory(createCheckContext(*program), missing,
                                        true)); // no question, no message
    // The path is put into upper case in the caller's string even when the directory is missing
    // and the answer is false.
    EXPECT_EQ(missing, "C:\\SNT\\PC1\\");
    EXPECT_TRUE(user->screens.empty());
    EXPECT_EQ(pending(), "");
    // One question covers both missing levels, SNT and then PC1 below it.
    EXPECT_TRUE(ensureTrackerDirectory(createCheckContext(*program), missing, false));
    EXPECT_TRUE(tree.exists("c/SNT/PC1"));
    // A file in the way of a directory to be made.
    tree.writeFile("c/FILE");
    std::string blocked = "C:\\FILE\\PC1\\";
    // The user agrees, but FILE is a file and can hold no PC1, so the making fails after the
    // question and leaves the message.
    EXPECT_FALSE(ensureTrackerDirectory(createCheckContext(*program), blocked, false));
    EXPECT_EQ(pending(), " Error! Bad Dir Name or Not Enough Space. Cancelled Operation.");
    EXPECT_EQ(user->screens.size(), 2u);
}

} // namespace
} // namespace snt
