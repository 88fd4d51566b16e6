/*
 * Tests how the configuration record is laid out and how SNT.CFG is found, loaded, checked,
 * corrected in the dialog and saved. A typical test builds a temporary directory tree that the
 * program sees as drive C:, makes a ConfiguredProgram over it with environment strings and a
 * current directory, and calls one configuration function. Results are read back from the record
 * and its options, from the files in the tree, and from the screens kept at each wait for a key.
 * Keys must be queued before the call that uses them, because the dialog takes them while the call
 * runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
#include "config/configuration_fixture.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "support/permission_checks.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

using test::configurationFile;
using test::ConfiguredProgram;
using test::fieldOf;
using test::TempTree;
namespace key = test::key;

// Copies the field into a string of its own, so that expectations compare and print plain text
// that does not change with the record.
std::string text(const ConfigurationRecord& record, ConfigField field) {
    return std::string(record.text(field));
}

// Every directory on the way to `relative`.
void makeDirectories(const TempTree& tree, const std::string& relative) {
    // Each slash ends one parent: for "e/WORK" the slash at index 1 gives "e", which is made
    // unless it is there. Skipping parents that exist lets several paths share them.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1))
        if (!tree.exists(relative.substr(0, slash))) tree.makeDirectory(relative.substr(0, slash));
    // The last directory is made without asking whether it exists, so `relative` itself has to be
    // new.
    tree.makeDirectory(relative);
}

// --- the record ------------------------------------------------------------------------------

TEST(ConfigurationRecord, BuiltInValuesSitAtTheirOffsetsAndTheOptionsStartAtZero) {
    ConfigurationRecord record;
    std::span<const std::uint8_t, configRecordSize> bytes = record.bytes();
    const std::string file(bytes.begin(), bytes.end());
    ASSERT_EQ(file.size(), 179u);
    // The first six fields are empty and fill 166 bytes. The last six take 13: five flags of 2
    // bytes each and the page length with 3, which makes 179 in all.
    EXPECT_EQ(file.substr(0, 166), std::string(166, '\0'));
    // One literal for each field, because "Y\0" and "59\0" written as one would hold \05, an octal
    // escape, followed by a 9. The explicit length 13 keeps the zero bytes, at the first of which
    // the string would otherwise end.
    EXPECT_EQ(file.substr(166), std::string("Y\0"
                                            "59\0"
                                            "Y\0"
                                            "Y\0"
                                            "Y\0"
                                            "Y\0",
                                            13));
    // Options of their own start at zero although the record already says Y and 59: they follow
    // the fields only once they are worked out from them, as the load does.
    EXPECT_EQ(ConfigurationOptions{}.pageLength, 0);
    EXPECT_EQ(ConfigurationOptions{}.detailedReport, 0);
}

TEST(ConfigurationRecord, AFileIsSplitByTheLengthTableAndEveryFieldEndsWithAZeroByte) {
    // Every slice full of a letter of its own, without a zero byte: each field keeps length - 1
    // characters. The PC name ends early; what follows its zero byte is dropped.
    std::array<std::uint8_t, configRecordSize> bytes{};
    // `at` runs on across the fields, so the slices lie end to end without gaps, in the order of
    // the length table. Field 0 is full of A, field 1 of B, and the PC name, field 2, of C.
    std::size_t at = 0;
    for (std::size_t f = 0; f < configFieldCount; ++f)
        for (std::size_t i = 0; i < configFieldLengths[f]; ++i)
            bytes[at++] = static_cast<std::uint8_t>('A' + f);
    const std::size_t pcName = configFieldOffset(ConfigField::PcName);
    // Leaves two characters in front of the zero byte, so the PC name must read "CC", while the
    // C's behind it are still in the input.
    bytes[pcName + 2] = 0;
    ConfigurationRecord record;
    record.setBytes(bytes);
    for (std::size_t f = 0; f < configFieldCount; ++f) {
        const auto field = static_cast<ConfigField>(f);
        const std::size_t length = configFieldLengths[f];
        if (field == ConfigField::PcName)
            EXPECT_EQ(text(record, field), "CC");
        else
            EXPECT_EQ(text(record, field), std::string(length - 1, static_cast<char>('A' + f)));
        // The input had a letter in this last byte of the slice. The record must have put a zero
        // there, or the text of one field would run on into the next.
        EXPECT_EQ(record.bytes()[configFieldOffset(field) + length - 1], 0) << "field " << f + 1;
    }
    // This byte was a C in the input. A zero here shows that the rest of the field was cleared and
    // not merely hidden behind the early end, so it cannot get into a saved file.
    EXPECT_EQ(record.bytes()[pcName + 3], 0);
}

// --- finding files on the PATH and in the current directory ----------------------------------

TEST(FindOnPath, TakesTheVariableNamedExactlyPathAndItsDirectoriesInOrder) {
    TempTree tree;
    for (const char* directory : {"BIN", "ELSE", "SECOND"})
        tree.makeDirectory(directory);
    tree.writeFile("BIN/SNT.CFG", "x");
    tree.writeFile("ELSE/SNT.CFG", "x");
    tree.writeFile("SECOND/SNT.CFG", "x");
    struct Case {
        std::vector<std::string> environment;
        std::optional<std::string> found;
    };
    // SNT_PATH holds the PATH that the program is to see; the host's own PATH, /usr/bin here, must
    // not come through. A directory is returned with one trailing backslash, whether or not its
    // entry had one.
    const Case cases[] = {
        // PATH is the first variable of the environment.
        {{"PATH=/usr/bin", "HOME=/root", "SNT_PATH=C:\\BIN"}, "C:\\BIN\\"},
        // Names that only look like PATH are passed over.
        {{"MYPATH=x", "path=x", "PATHS=x", "PATH=/usr/bin", "SNT_PATH=C:\\BIN"}, "C:\\BIN\\"},
        // The second directory; empty entries and a trailing backslash.
        {{"SNT_PATH=;C:\\NONE;;C:\\SECOND\\;C:\\BIN"}, "C:\\SECOND\\"},
        // The file is not a directory, and a directory of its name is not the file.
        {{"SNT_PATH=C:\\BIN\\SNT.CFG;C:\\"}, std::nullopt},
        // No PATH at all.
        {{"HOME=/root"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The environment is handed over when the program is made, so each case needs a program of
        // its own, while all of them share the tree.
        ConfiguredProgram program(tree, c.environment);
        EXPECT_EQ(findOnPath(program->dos, "SNT.CFG"), c.found) << c.environment.back();
    }
    // PATH really is the block's first variable in the first case.
    ConfiguredProgram first(tree, cases[0].environment);
    const std::vector<std::uint8_t>& block = first->dos.environmentBlock();
    // 13 bytes are the 11 of PATH=C:\BIN, the zero that ends the variable, and the H that begins
    // HOME. The value of SNT_PATH has taken the place of the host's PATH, and the next variable
    // follows directly.
    EXPECT_EQ(std::string(block.begin(), block.begin() + 13), std::string("PATH=C:\\BIN\0H", 13));
}

TEST(FindOnPath, ANameWithAWildcardIsNeverFound) {
    TempTree tree;
    tree.makeDirectory("BIN");
    tree.writeFile("BIN/LIST.COM", "x");
    // BIN is both on the path and the current directory, so the two searches look at the same file
    // and must refuse the same names.
    ConfiguredProgram program(tree, {"SNT_PATH=C:\\BIN"}, "BIN");
    for (const char* name : {"*.COM", "LIST.CO?", "*.*"}) {
        EXPECT_FALSE(findOnPath(program->dos, name)) << name;
        EXPECT_FALSE(findInCurrentDirectory(program->dos, name)) << name;
    }
    // The counterpart to the loop: LIST.COM is there and is found by its plain name, so the
    // patterns above failed because of their wildcards and not for want of a file.
    EXPECT_EQ(findInCurrentDirectory(program->dos, "LIST.COM"), "C:\\BIN\\");
}

TEST(ProgramDirectory, IsWhereSntExeIsOnThePathElseTheCurrentDirectory) {
    TempTree tree;
    tree.makeDirectory("SNT");
    makeDirectories(tree, "e/WORK");
    {
        // The directory is on the path but holds no SNT.EXE yet, so the answer falls back to the
        // current directory, here the root.
        ConfiguredProgram program(tree, {"SNT_PATH=C:\\SNT"});
        EXPECT_EQ(programDirectory(program->dos), "C:\\");
    }
    tree.writeFile("SNT/SNT.EXE", "x");
    {
        ConfiguredProgram program(tree, {"SNT_PATH=C:\\SNT"});
        EXPECT_EQ(programDirectory(program->dos), "C:\\SNT\\");
    }
    // Drive E: is mapped onto the directory e of the tree, and the program starts in its WORK. A
    // current directory comes back without a trailing backslash, unlike one found on the path, so
    // callers must cope with both forms.
    ConfiguredProgram program(tree, {"SNT_DRIVES=E=" + tree.path("e")}, "e/WORK");
    EXPECT_EQ(programDirectory(program->dos), "E:\\WORK");
    EXPECT_EQ(currentDirectoryText(program->dos), "E:\\WORK");
}

// --- defaults, options, directories, saving ------------------------------------------------

TEST(ConfigurationDefaults, TheViewerIsTheFirstFoundOfListThenSntlistOnThePathThenHere) {
    struct Case {
        std::vector<std::string> files;
        const char* viewer;
    };
    // The second case fixes the order: LIST.COM in the current directory wins over SNTLIST.COM on
    // the path, so both places are searched for one name before the next name is tried. The field
    // takes the bare file name without its directory.
    const Case cases[] = {
        {{"BIN/LIST.COM", "BIN/SNTLIST.COM"}, "LIST.COM"},
        {{"WORK/LIST.COM", "BIN/SNTLIST.COM"}, "LIST.COM"},
        {{"WORK/SNTLIST.COM"}, "SNTLIST.COM"}, // only in the current directory
        {{}, "KEPT"},                          // none: the field keeps its value
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.makeDirectory("BIN");
        tree.makeDirectory("WORK");
        for (const std::string& file : c.files)
            tree.writeFile(file, "x");
        ConfiguredProgram program(tree, {"SNT_PATH=C:\\BIN"}, "WORK");
        // Marks two fields beforehand: the viewer must keep its text when no viewer is found, and
        // the PC name must keep it in every case, because the defaults do not touch it.
        program.record().setText(ConfigField::Viewer, "KEPT");
        program.record().setText(ConfigField::PcName, "PC7");
        setConfigurationDefaults(program->dos, program.configuration());
        EXPECT_EQ(text(program.record(), ConfigField::Viewer), c.viewer);
        // There is no SNT.EXE in these trees, so the program directory falls back to the current
        // directory, and both directory fields get that.
        EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), "C:\\WORK");
        EXPECT_EQ(text(program.record(), ConfigField::ReportDirectory), "C:\\WORK");
        EXPECT_EQ(text(program.record(), ConfigField::PcName), "PC7");
    }
}

TEST(ConfigurationDefaults, AProgramDirectoryTooLongForItsFieldIsNotCutIntoAnotherOne) {
    TempTree tree;
    // C:\AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDD\ is 36 characters: it fits without its backslash.
    // One more level does not fit at all and is left out rather than cut.
    makeDirectories(tree, "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDD/EE");
    tree.writeFile("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDD/SNT.EXE", "x");
    tree.writeFile("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDD/EE/SNT.EXE", "x");
    {
        ConfiguredProgram program(tree, {"SNT_PATH=C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD"});
        setConfigurationDefaults(program->dos, program.configuration());
        EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory),
                  "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD");
    }
    // This path has 38 characters without its trailing backslash. Cut to the 35 that fit, it would
    // read as its parent ...\DDDDD, a directory that exists, and the program would scan the wrong
    // place without a word. An empty field cannot be mistaken in that way.
    ConfiguredProgram program(tree, {"SNT_PATH=C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD\\EE"});
    setConfigurationDefaults(program->dos, program.configuration());
    EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), "");
    EXPECT_EQ(text(program.record(), ConfigField::ReportDirectory), "");
}

TEST(ConfigurationOptions, FollowTheirFieldsInUpperCaseAndThePageLengthToItsFirstSpace) {
    struct Case {
        const char *detailed, *pageLength, *modified, *isNew, *missing, *attributes;
        ConfigurationOptions expected;
    };
    // The strings give the page length second, as the file does, but the expected options hold it
    // last. "7 " stops at its space and gives 7, "07" gives 7 as well, and an empty flag counts as
    // off, just like a lower-case y.
    const Case cases[] = {
        // Written by another program in lower case: off.
        {"y", "7 ", "Y", "N", "Y", "N", {0, 1, 0, 1, 0, 7}},
        {"Y", "07", "N", "Y", "N", "Y", {1, 0, 1, 0, 1, 7}},
        {"N", "59", "y", "n", "", "Y", {0, 0, 0, 0, 1, 59}},
    };
    for (const Case& c : cases) {
        TempTree tree;
        // Both directories are the root, which exists, so the load passes its directory check and
        // opens no window that would wait for a key.
        tree.writeFile("SNT.CFG",
                       configurationFile({"C:\\", "C:\\", "", "", "", "", c.detailed, c.pageLength,
                                          c.modified, c.isNew, c.missing, c.attributes}));
        ConfiguredProgram program(tree, {});
        loadConfiguration(configurationLoadContext(*program));
        const ConfigurationOptions& options = program.configuration().options;
        const ConfigurationOptions& expected = c.expected;
        EXPECT_EQ(options.detailedReport, expected.detailedReport) << c.detailed;
        EXPECT_EQ(options.reportModified, expected.reportModified) << c.modified;
        EXPECT_EQ(options.reportNew, expected.reportNew) << c.isNew;
        EXPECT_EQ(options.reportMissing, expected.reportMissing) << c.missing;
        EXPECT_EQ(options.compareAttributes, expected.compareAttributes) << c.attributes;
        EXPECT_EQ(options.pageLength, expected.pageLength) << c.pageLength;
        EXPECT_TRUE(program.keys->waits.empty()); // nothing was shown
    }
}

TEST(ConfigurationDirectories, ExistAsFilledOrEmptyDirectoriesAndKeepTheBackslashAdded) {
    TempTree tree;
    tree.makeDirectory("FULL");
    tree.writeFile("FULL/A.TXT", "x");
    tree.makeDirectory("EMPTY");
    tree.writeFile("FILE.TXT", "x");
    makeDirectories(tree, "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDD");
    // Declared ahead of the table, because the cases keep pointers into this string, and it must
    // outlive them unchanged.
    const std::string longest = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDD"; // 35 characters
    struct Case {
        const char *scan, *report;
        int missing;
        const char *scanAfter, *reportAfter;
    };
    // `missing` is 0 when both directories are there, 1 for the scan directory and 2 for the
    // report directory. The text counts up to its first space: "C:\EMPTY THEN MORE" is checked as
    // C:\EMPTY and the field is rewritten that way, and "C:\NO NE" becomes C:\NO\, which is
    // missing.
    const Case cases[] = {
        {"C:\\FULL", "C:\\EMPTY", 0, "C:\\FULL\\", "C:\\EMPTY\\"},
        {"C:\\FULL\\", "C:\\", 0, "C:\\FULL\\", "C:\\"},
        {"C:", "C:\\EMPTY THEN MORE", 0, "C:\\", "C:\\EMPTY\\"},
        // The field that is looked at takes the backslash also when it names no directory;
        // the field after it is not looked at.
        {"C:\\NONE", "C:\\EMPTY", 1, "C:\\NONE\\", "C:\\EMPTY"},
        {"C:\\FULL", "C:\\NONE", 2, "C:\\FULL\\", "C:\\NONE\\"},
        {"C:\\FILE.TXT", "C:\\", 1, "C:\\FILE.TXT\\", "C:\\"},
        {"C:\\NO NE", "C:\\", 1, "C:\\NO\\", "C:\\"},
        {"Q:\\", "C:\\", 1, "Q:\\", "C:\\"},
        // A directory that fills its field has no room for the backslash and keeps its text.
        {longest.c_str(), "C:\\", 0, longest.c_str(), "C:\\"},
    };
    ConfiguredProgram program(tree, {});
    for (const Case& c : cases) {
        // The check changes the fields it looks at, so both are set anew for each case; otherwise
        // a backslash added for one case would show up in the next.
        program.record().setText(ConfigField::ScanDirectory, c.scan);
        program.record().setText(ConfigField::ReportDirectory, c.report);
        DirectoryProblem problem =
            checkConfigurationDirectories(program->dos, program.configuration());
        EXPECT_EQ(problem.field, c.missing) << c.scan << " " << c.report;
        EXPECT_FALSE(problem.unreadable) << c.scan << " " << c.report;
        EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), c.scanAfter);
        EXPECT_EQ(text(program.record(), ConfigField::ReportDirectory), c.reportAfter);
    }
}

TEST(ConfigurationDirectories, ADirectoryThatCannotBeReadIsNotCalledMissing) {
    TempTree tree;
    tree.makeDirectory("LOCKED");
    tree.makeDirectory("OPEN");
    // Drive A: is removable and its host directory does not exist, which stands for a drive
    // without a disk. Naming it makes it known to the program, unlike Q: in the test before, which
    // simply counts as missing.
    ConfiguredProgram program(
        tree, {"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("no-disk") + ":removable"});
    // Answers each critical error with Fail, so that the failed access to A: goes back to the
    // check as an error that it can tell from a missing directory.
    program->dos.setCriticalErrorHandler([](const CriticalError&) { return CriticalAnswer::Fail; });
    ASSERT_EQ(::chmod(tree.path("LOCKED").c_str(), 0), 0);
    test::PermissionChecks checks;
    // Mode 0 stops only a user whom permission bits bind; root would read the directory all the
    // same, and the cases with LOCKED would prove nothing. So the test goes no further unless the
    // checks are in force.
    ASSERT_TRUE(checks.inForce());
    struct Case {
        const char *scan, *report;
        int field;
        bool unreadable;
    };
    const Case cases[] = {
        {"C:\\LOCKED", "C:\\OPEN", 1, true},
        {"C:\\OPEN", "C:\\LOCKED\\INSIDE", 2, true}, // its parent cannot be listed
        {"A:\\", "C:\\OPEN", 1, true},               // a drive that is not ready
        {"C:\\OPEN", "C:\\GONE", 2, false},
    };
    for (const Case& c : cases) {
        program.record().setText(ConfigField::ScanDirectory, c.scan);
        program.record().setText(ConfigField::ReportDirectory, c.report);
        DirectoryProblem problem =
            checkConfigurationDirectories(program->dos, program.configuration());
        EXPECT_EQ(problem.field, c.field) << c.scan << " " << c.report;
        EXPECT_EQ(problem.unreadable, c.unreadable) << c.scan << " " << c.report;
    }
}

TEST(SaveConfiguration, GoesWhereSntCfgIsOnThePathElseBesideSntExeElseHere) {
    struct Case {
        std::vector<std::string> files;
        const char* savedAt;
    };
    // The first case sets the two rules against each other: SNT.EXE is in ONE, earlier on the
    // path, yet the save goes to TWO, where an SNT.CFG already is. The place of SNT.EXE counts
    // only while no configuration is on the path.
    const Case cases[] = {
        {{"ONE/SNT.EXE", "TWO/SNT.CFG"}, "TWO/SNT.CFG"},
        {{"TWO/SNT.EXE"}, "TWO/SNT.CFG"},
        {{}, "WORK/SNT.CFG"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        for (const char* directory : {"ONE", "TWO", "WORK"})
            tree.makeDirectory(directory);
        for (const std::string& file : c.files)
            tree.writeFile(file, "x");
        ConfiguredProgram program(tree, {"SNT_PATH=C:\\ONE;C:\\TWO"}, "WORK");
        program.record().setText(ConfigField::PcName, "OFFICE");
        ASSERT_EQ(saveConfiguration(program->dos, program.configuration()),
                  ConfigurationSave::Saved);
        ASSERT_TRUE(tree.exists(c.savedAt)) << c.savedAt;
        const std::string file = tree.readFile(c.savedAt);
        // In the first case the file held one byte before, so the size also shows that the old
        // content was replaced as a whole.
        EXPECT_EQ(file.size(), 179u);
        EXPECT_EQ(fieldOf(file, ConfigField::PcName), "OFFICE");
    }
}

TEST(SaveConfiguration, AFileThatCannotBeReplacedIsAFailure) {
    TempTree tree;
    tree.writeFile("SNT.CFG", "old");
    tree.makeReadOnly("SNT.CFG");
    ConfiguredProgram program(tree, {});
    EXPECT_EQ(saveConfiguration(program->dos, program.configuration()), ConfigurationSave::Failed);
    EXPECT_EQ(tree.readFile("SNT.CFG"), "old");
    // A save that fails must also remove whatever it wrote on the way; a second name in the list
    // would be such a leftover.
    EXPECT_EQ(tree.list(), std::vector<std::string>{"SNT.CFG"}); // nothing left beside it
}

// Runs in a child process: 0 when a save into a full disk failed and left the file as it was.
int saveIntoFullDisk(const TempTree& tree) {
    ConfiguredProgram program(tree, {});
    program.record().setText(ConfigField::PcName, "NEWPC");
    // A file size limit stands in for a full disk: the host takes 100 bytes of a file, no more.
    std::signal(SIGXFSZ, SIG_IGN);
    // A configuration has 179 bytes, so a limit of 100 is met in the middle of it. The limit and
    // the ignored signal hold for the whole process and would disturb later tests, which is why
    // this runs in a child.
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Each check has its own return value, so the exit code tells which one failed: 1 the save did
    // not report failure, 2 the old file changed, 3 another file was left in the tree.
    if (saveConfiguration(program->dos, program.configuration()) != ConfigurationSave::Failed)
        return 1;
    if (tree.readFile("SNT.CFG") != test::workingConfigurationFile()) return 2;
    if (tree.list().size() != 1) return 3;
    return 0;
}

TEST(SaveConfiguration, AFailedSaveLeavesThePreviousFileWhole) {
    TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    // std::exit ends the child without running destructors of local objects, so the tree of this
    // test is not torn down from there.
    EXPECT_EXIT(std::exit(saveIntoFullDisk(tree)), ::testing::ExitedWithCode(0), "");
}

TEST(SaveConfiguration, TwoFilesNamedSntCfgInDifferentCasesAreToldAndKeptAsTheyAre) {
    // DOS sees the older of the two as SNT.CFG: it is the configuration, and a save takes its
    // place; the younger is left as it is, and the start says that there are two.
    {
        TempTree tree;
        tree.writeFile("SNT.CFG", test::workingConfigurationFile());
        // The age of the two names decides which one DOS sees, so the second must be created
        // measurably later. Without the wait both could carry the same time and the outcome would
        // be open.
        test::waitForLaterBirth();
        tree.writeFile("snt.cfg", "lower");
        ConfiguredProgram program(tree, {});
        EXPECT_TRUE(loadConfiguration(configurationLoadContext(*program)));
        EXPECT_EQ(saveConfiguration(program->dos, program.configuration()),
                  ConfigurationSave::Saved);
        // The file was loaded and saved with nothing changed in between, so the same bytes must
        // come back; the text "lower" would mean that the younger file had been read.
        EXPECT_EQ(tree.readFile("SNT.CFG"), test::workingConfigurationFile());
        EXPECT_EQ(tree.readFile("snt.cfg"), "lower");
        EXPECT_EQ(tree.list().size(), 2u);
        ASSERT_TRUE(program->messages.messagePending());
        EXPECT_EQ(program->messages.messageText().substr(0, 23), " Warning! C:\\ Holds SNT");
    }
    // The older is a link that leads nowhere: DOS sees no SNT.CFG, and the file SNT.CFG, under
    // its alias, is in the way of the save.
    TempTree tree;
    tree.makeSymlink("nowhere", "snt.cfg");
    test::waitForLaterBirth();
    tree.writeFile("SNT.CFG", "upper");
    ConfiguredProgram program(tree, {});
    // With no SNT.CFG in sight the load brings the dialog, and this key makes it save at once. The
    // save fails, yet the load returns true: the program goes on with the values it has and an
    // error message pending.
    program.keys->add({key::ctrlEnter});
    EXPECT_TRUE(loadConfiguration(configurationLoadContext(*program)));
    EXPECT_EQ(tree.readFile("SNT.CFG"), "upper");
    EXPECT_EQ(tree.list().size(), 2u);
    ASSERT_TRUE(program->messages.messagePending());
    EXPECT_EQ(program->messages.messageText().substr(0, 71),
              " Error! Config Not Saved: C:\\ Holds SNT.CFG Twice, In Different Cases. ");
    // A save that succeeds from the dialog leaves a notice pending; after this failure there must
    // be none beside the error.
    EXPECT_FALSE(program->messages.noticePending());
}

// What stands in the way of the name is said after the write error; the name the saves were
// once written under (SNT.$$$) is in the way of nothing.
TEST(SaveConfiguration, WhatIsInTheWayOfTheNameIsSaid) {
    struct Case {
        const char* what;
        // Each obstacle is put in place by a function, because some take two steps: the linked
        // directory has to be made as well as the link, and the read-only file has to be written
        // before it is locked.
        std::function<void(const TempTree&)> place;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const TempTree& tree) { tree.makeDirectory("SNT.CFG"); },
         "SNT.CFG Is A Directory."},
        {"a link to nothing", [](const TempTree& tree) { tree.makeSymlink("nowhere", "SNT.CFG"); },
         "SNT.CFG Links To Nothing."},
        {"a link to a directory",
         [](const TempTree& tree) {
             tree.makeDirectory("elsewhere");
             tree.makeSymlink("elsewhere", "SNT.CFG");
         },
         "SNT.CFG Is A Directory."},
        {"a FIFO", [](const TempTree& tree) { tree.makeFifo("SNT.CFG"); }, "SNT.CFG Is No File."},
        {"a read-only file",
         [](const TempTree& tree) {
             tree.writeFile("SNT.CFG", "old");
             tree.makeReadOnly("SNT.CFG");
         },
         "SNT.CFG Is Read-Only."},
    };
    for (const Case& c : cases) {
        TempTree tree;
        c.place(tree);
        // Taken after the obstacle is in place and before the save, so that the comparison further
        // down shows both that the obstacle survived and that nothing was added.
        const std::vector<std::string> before = tree.list();
        ConfiguredProgram program(tree, {});
        EXPECT_EQ(saveConfiguration(program->dos, program.configuration()),
                  ConfigurationSave::Failed)
            << c.what;
        EXPECT_EQ(configurationInTheWay(program->dos), c.said) << c.what;
        EXPECT_EQ(tree.list(), before) << c.what; // nothing left beside it
    }
    TempTree tree;
    tree.makeSymlink("nowhere", "SNT.$$$");
    tree.writeFile("SNT.CFG", "old");
    ConfiguredProgram program(tree, {});
    EXPECT_EQ(saveConfiguration(program->dos, program.configuration()), ConfigurationSave::Saved);
    EXPECT_EQ(tree.readFile("SNT.CFG").size(), 179u);
    // An empty text means that nothing is in the way, so a caller can use it to decide whether
    // there is a reason to add to the write error.
    EXPECT_EQ(configurationInTheWay(program->dos), "");
}

// --- loading at start-up ----------------------------------------------------------------------

// SNT.CFG and snt.cfg side by side: said at start, on standard error where no window has the
// terminal, and on the top row of the first window. (DOS sees neither under the name, or, where
// the older of two names that meet keeps it, the older one: then there is no window at start and
// the warning waits for the main menu.)
TEST(LoadConfiguration, SntCfgTwiceInDifferentCasesIsSaidAtStart) {
    TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    tree.writeFile("snt.cfg", test::workingConfigurationFile());
    ConfiguredProgram program(tree, {});
    // Needed only if DOS sees neither file and the dialog opens; Escape then leaves it. If the
    // older file is seen, no window opens and the key stays unused, so the test does not ask
    // whether all keys were taken.
    program.keys->add({key::escape});
    ::testing::internal::CaptureStderr();
    loadConfiguration(configurationLoadContext(*program));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said,
        "SNT: C:\\ holds SNT.CFG twice, in names that differ only in case (SNT.CFG, snt.cfg): "
        "keep one of them.\r\n");
    const std::string warning = " Warning! C:\\ Holds SNT.CFG Twice, In Different Cases. Keep One.";
    // Which branch runs depends on how the two names were resolved, and both are right. With a
    // window the warning stands in the top row from its second column on; without one it is
    // pending as a message.
    if (!program.keys->waits.empty()) {
        EXPECT_EQ(program.keys->waits[0].row0.substr(1, warning.size()), warning);
    } else {
        ASSERT_TRUE(program->messages.messagePending());
        EXPECT_EQ(program->messages.messageText().substr(0, warning.size()), warning);
    }
    EXPECT_EQ(tree.list().size(), 2u);
    // Once, in one directory, the first that holds it.
    std::optional<ConfigurationTwice> twice = configurationFoundTwice(program->dos);
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->directory, "C:\\");
    EXPECT_EQ(twice->hostNames.size(), 2u);
    // With one of the two names gone there is no longer a pair, so the same question must now come
    // back empty.
    tree.remove("snt.cfg");
    EXPECT_FALSE(configurationFoundTwice(program->dos).has_value());
}

TEST(LoadConfiguration, FoundInTheSecondPathDirectoryIsReadAndSavedThereAgain) {
    TempTree tree;
    for (const char* directory : {"FIRST", "SNT", "WORK", "TRACK"})
        tree.makeDirectory(directory);
    tree.writeFile("SNT/SNT.EXE", "x");
    tree.writeFile("SNT/SNT.CFG", configurationFile({"C:\\TRACK\\", "C:\\WORK\\", "PC1", "", "A",
                                                     "B", "N", "40", "Y", "N", "Y", "N"}));
    // FIRST comes before SNT on the path and WORK is the current directory. Neither holds a
    // configuration, so a load or save that stopped at the wrong place would show up there.
    ConfiguredProgram program(tree, {"SNT_PATH=C:\\FIRST;C:\\SNT"}, "WORK");
    loadConfiguration(configurationLoadContext(*program));
    EXPECT_TRUE(program.keys->waits.empty());
    EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), "C:\\TRACK\\");
    EXPECT_EQ(text(program.record(), ConfigField::PcName), "PC1");
    EXPECT_EQ(text(program.record(), ConfigField::ExcludeDrives), "B");
    EXPECT_EQ(program.configuration().options.pageLength, 40);
    EXPECT_EQ(program.configuration().options.detailedReport, 0);
    EXPECT_EQ(program.configuration().configurationOpened, 0);

    // The PC name changed in the dialog; Ctrl+Enter checks the rest and saves.
    program.keys->add({key::tab, key::tab});
    program.keys->add("PC2");
    program.keys->add({key::ctrlEnter});
    EXPECT_EQ(runConfigurationDialog(configurationDialogContext(*program), 0),
              ConfigurationDialogResult::Saved);
    EXPECT_EQ(fieldOf(tree.readFile("SNT/SNT.CFG"), ConfigField::PcName), "PC2");
    EXPECT_FALSE(tree.exists("FIRST/SNT.CFG"));
    EXPECT_FALSE(tree.exists("WORK/SNT.CFG"));
}

TEST(LoadConfiguration, NoPathAndNoFileInWorkOfDriveEGivesTheDialogOnThatDirectory) {
    TempTree tree;
    makeDirectories(tree, "e/WORK");
    ConfiguredProgram program(tree, {"SNT_DRIVES=E=" + tree.path("e")}, "e/WORK");
    // Enter moves on by one field, and on the twelfth it saves. Twelve waits in all therefore mean
    // that each field was visited once and accepted as it stood.
    for (int field = 0; field < 12; ++field)
        program.keys->add({key::enter});
    loadConfiguration(configurationLoadContext(*program));
    ASSERT_EQ(program.keys->waits.size(), 12u);
    // Shown without a trailing backslash; the check adds it, also in the file.
    EXPECT_NE(program.keys->waits[0].screen.find("Scan directory      E:\\WORK     "),
              std::string::npos)
        << program.keys->waits[0].screen;
    EXPECT_EQ(test::dialogFieldAt(program.keys->waits[0].cursorRow), 1);
    ASSERT_TRUE(tree.exists("e/WORK/SNT.CFG"));
    const std::string file = tree.readFile("e/WORK/SNT.CFG");
    EXPECT_EQ(file.size(), 179u);
    EXPECT_EQ(fieldOf(file, ConfigField::ScanDirectory), "E:\\WORK\\");
    EXPECT_EQ(fieldOf(file, ConfigField::ReportDirectory), "E:\\WORK\\");
    // No LIST.COM or SNTLIST.COM is in reach, so the viewer keeps its built-in empty text.
    EXPECT_EQ(fieldOf(file, ConfigField::Viewer), "");
    EXPECT_EQ(fieldOf(file, ConfigField::PageLength), "59");
    EXPECT_EQ(program.configuration().options.pageLength, 59);
    EXPECT_EQ(program.configuration().options.reportNew, 1);
    EXPECT_TRUE(program->messages.noticePending());
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
}

TEST(LoadConfiguration, AFileOfTheWrongLengthGivesItsNoticeTheDefaultsAndTheDialog) {
    TempTree tree;
    tree.writeFile("SNTLIST.COM", "x");
    // A complete record with one byte added, 180 instead of 179. Its fields would be readable, so
    // the old values must be dropped because of the length alone.
    tree.writeFile("SNT.CFG", configurationFile({"C:\\OLD\\", "C:\\OLD\\", "OLDPC", "", "", "", "N",
                                                 "20", "N", "N", "N", "N"}) +
                                  "X");
    ConfiguredProgram program(tree, {});
    program.keys->add({key::enter}); // the notice
    for (int field = 0; field < 12; ++field)
        program.keys->add({key::enter});
    loadConfiguration(configurationLoadContext(*program));
    // One wait for the notice and twelve for the fields of the dialog.
    ASSERT_EQ(program.keys->waits.size(), 13u);
    EXPECT_NE(program.keys->waits[0].screen.find("not the right size"), std::string::npos);
    EXPECT_EQ(test::dialogFieldAt(program.keys->waits[1].cursorRow), 1);
    const std::string file = tree.readFile("SNT.CFG");
    ASSERT_EQ(file.size(), 179u);
    // The directories and the viewer from the defaults, the rest as built in.
    EXPECT_EQ(fieldOf(file, ConfigField::ScanDirectory), "C:\\");
    EXPECT_EQ(fieldOf(file, ConfigField::Viewer), "SNTLIST.COM");
    // OLDPC and the page length 20 were in the rejected file; neither may reach the new one.
    EXPECT_EQ(fieldOf(file, ConfigField::PcName), "");
    EXPECT_EQ(fieldOf(file, ConfigField::PageLength), "59");
}

TEST(LoadConfiguration, AMissingDirectoryBringsItsNoticeAndTheDialogUntilBothExist) {
    TempTree tree;
    tree.makeDirectory("REPORTS");
    tree.writeFile("SNT.CFG", configurationFile({"C:\\", "C:\\GONE\\", "", "", "", "", "Y", "59",
                                                 "Y", "Y", "Y", "Y"}));
    ConfiguredProgram program(tree, {});
    program.keys->add({key::enter});     // the notice
    program.keys->add({key::ctrlEnter}); // no correction
    program.keys->add({key::enter});     // the notice again
    program.keys->add("C:\\REPORTS");    // fills 10 of the field's characters
    for (int i = 0; i < 10; ++i)
        program.keys->add({key::del});
    program.keys->add({key::ctrlEnter});
    EXPECT_TRUE(loadConfiguration(configurationLoadContext(*program)));
    EXPECT_EQ(program.keys->remaining(), 0u);
    const std::vector<test::KeyWait>& waits = program.keys->waits;
    // Only a lower bound: the correction is typed key by key and adds waits of its own. The first
    // four show the round: notice, dialog, notice, dialog, each time with the cursor on the report
    // directory, field 2.
    ASSERT_GE(waits.size(), 4u);
    EXPECT_NE(waits[0].screen.find("does not exist"), std::string::npos);
    EXPECT_EQ(test::dialogFieldAt(waits[1].cursorRow), 2);
    EXPECT_NE(waits[2].screen.find("does not exist"), std::string::npos);
    EXPECT_EQ(test::dialogFieldAt(waits[3].cursorRow), 2);
    EXPECT_EQ(text(program.record(), ConfigField::ReportDirectory), "C:\\REPORTS\\");
    EXPECT_EQ(fieldOf(tree.readFile("SNT.CFG"), ConfigField::ReportDirectory), "C:\\REPORTS\\");
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
}

TEST(LoadConfiguration, AWorkingFileSearchesNoFurtherForDefaults) {
    TempTree tree;
    tree.makeDirectory("SNT");
    tree.writeFile("SNT/SNT.CFG", test::workingConfigurationFile());
    // A removable drive later on the PATH, with no disk in it.
    ConfiguredProgram program(
        tree, {"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("no-disk") + ":removable",
               "SNT_PATH=C:\\SNT;A:\\"});
    int criticalErrors = 0;
    program->dos.setCriticalErrorHandler([&](const CriticalError&) {
        ++criticalErrors;
        return CriticalAnswer::Fail;
    });
    EXPECT_TRUE(loadConfiguration(configurationLoadContext(*program)));
    EXPECT_EQ(criticalErrors, 0);
    EXPECT_TRUE(program.keys->waits.empty());
    EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), "C:\\");
}

TEST(LoadConfiguration, AFileThatCannotBeOpenedPostsTheReadErrorAndKeepsTheBuiltInValues) {
    TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    tree.writeFile("OTHER.TXT", "x");
    ConfiguredProgram program(tree, {});
    // Every handle taken: the open fails as it does when DOS has none left.
    while (program->dos.openFile("C:\\OTHER.TXT", open_mode::readOnly).ok()) {
    }
    loadConfiguration(configurationLoadContext(*program));
    EXPECT_TRUE(program.keys->waits.empty());
    EXPECT_TRUE(program->messages.messagePending());
    EXPECT_EQ(program->messages.messageText().substr(0, 52),
              " Error! A Read Error Occurred in Configuration File.");
    // The directory defaults are not filled in either, as they are for a file of the wrong length.
    // The options are still worked out from the built-in fields, hence 59 and not the 0 they start
    // with.
    EXPECT_EQ(text(program.record(), ConfigField::ScanDirectory), "");
    EXPECT_EQ(program.configuration().options.pageLength, 59);
}

TEST(LoadConfiguration, EscapeOnTheDialogForADirectoryThatCannotBeUsedEndsTheProgram) {
    TempTree tree;
    tree.writeFile("SNT.CFG", configurationFile(
                                  {"A:\\", "C:\\", "", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"}));
    ConfiguredProgram program(
        tree, {"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("no-disk") + ":removable"});
    program->dos.setCriticalErrorHandler([](const CriticalError&) { return CriticalAnswer::Fail; });
    program.keys->add({key::enter, key::escape}); // the notice, then leaving the dialog
    // False tells the caller to end the program: the user left the dialog while the scan directory
    // was still unusable.
    EXPECT_FALSE(loadConfiguration(configurationLoadContext(*program)));
    EXPECT_EQ(program.keys->remaining(), 0u);
    ASSERT_EQ(program.keys->waits.size(), 2u);
    EXPECT_NE(program.keys->waits[0].screen.find("cannot be read"), std::string::npos)
        << program.keys->waits[0].screen;
    EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
    // The file keeps the directory it had, because leaving with Escape saves nothing. The length 4
    // takes in the zero byte that ends the field.
    EXPECT_EQ(tree.readFile("SNT.CFG").substr(0, 4), std::string("A:\\\0", 4));
}

TEST(LoadConfigurationDeathTest, ARefusedBufferEndsTheProgramWithTheMemoryBox) {
    TempTree tree;
    tree.writeFile("SNT.CFG", test::workingConfigurationFile());
    // The exit must come from inside the load. If the load returned instead, the statement would
    // run to its end without exiting and the test would fail. Enter closes the memory box, and the
    // program then ends with code 0.
    EXPECT_EXIT(
        {
            ConfiguredProgram program(tree, {"SNT_MEMORY=32"});
            program.keys->add({key::enter}); // the memory box
            loadConfiguration(configurationLoadContext(*program));
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace snt
