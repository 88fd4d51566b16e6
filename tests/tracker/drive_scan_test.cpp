#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

#include "shell/command_contexts.h"
#include "shell/platform/short_name.h"
#include "support/permission_checks.h"
#include "tracker/directory_key.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_fixture.h"
#include "tracker/stop_signal.h"

namespace snt {
namespace {

using test::pathsOf;
using test::recordsOf;

// Runs `act` each time the scan looks at the keyboard: a user pressing Escape, or the tree
// changing under the scan.
class KeyboardLook final : public KeySource {
public:
    explicit KeyboardLook(std::function<void(Keyboard&)> act) : act_(std::move(act)) {}
    // The callback runs before the answer is given, so a key it pushes is reported by this same
    // look.
    bool collect(Keyboard& keyboard, bool) override {
        act_(keyboard);
        return !keyboard.empty();
    }

private:
    std::function<void(Keyboard&)> act_;
};

class DriveScanTest : public ::testing::Test {
protected:
    // The base directory is a parameter so that a derived fixture can put a very large tree
    // elsewhere.
    explicit DriveScanTest(const std::string& treeBase = "/tmp") : tree(treeBase) {}
    // The body runs before the members are destroyed, so the program is still there to free its
    // tables.
    ~DriveScanTest() override { freeTables(); }

    // A program whose C: is the tree, unless `drives` says otherwise; every check point looks
    // at the keyboard.
    Program& start(const std::string& drives = "") {
        program = test::makeProgram(tree, drives);
        stop = std::make_unique<StopSignal>(program->bios, std::chrono::nanoseconds(0));
        return *program;
    }
    // Each scan as a command of its own runs it, with its stop signal reset.
    ScanResult scan() {
        freeTables();
        stop->reset();
        return scanDrives(scanContext(*program, *stop));
    }
    ScanResult scanAndFinish() {
        ScanResult result = scan();
        if (result == ScanResult::Completed)
            finishScan(program->scan, program->screen, program->flags.quietMode != 0);
        return result;
    }
    void freeTables() {
        if (!program) return;
        for (RecordTable* table : {&program->scan.directoryTable, &program->scan.fileTable})
            if (table->exists()) program->recordTables.freeTable(*table);
    }
    std::vector<std::string> directoryPaths() {
        return pathsOf(*program, program->scan.directoryTable);
    }
    std::vector<std::vector<std::uint8_t>> fileRecords() {
        return recordsOf(*program, program->scan.fileTable);
    }
    // "NAME.EXT@position" for every file entry, in table order.
    std::vector<std::string> filesAt() {
        std::vector<std::string> files;
        for (const auto& record : fileRecords()) {
            FileEntry entry;
            std::copy(record.begin(), record.end(), entry.bytes.begin());
            std::string name(entry.name());
            files.push_back(name.substr(0, name.find(' ')) + "@" +
                            std::to_string(entry.directoryPosition()));
        }
        return files;
    }
    DirectoryEntry directory(std::uint32_t position) {
        DirectoryEntry entry;
        auto records = recordsOf(*program, program->scan.directoryTable);
        std::copy(records.at(position - 1).begin(), records.at(position - 1).end(),
                  entry.bytes.begin());
        return entry;
    }

    test::TempTree tree;
    std::unique_ptr<Program> program;
    std::unique_ptr<StopSignal> stop;
};

TEST_F(DriveScanTest, AnEmptyFixedDriveIsItsRootAloneAndAFloppyIsNotScannedUnlessIncluded) {
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    ASSERT_EQ(program->scan.directoryTable.recordCount, 1u);
    EXPECT_EQ(program->scan.fileTable.recordCount, 0u);
    const DirectoryEntry root = directory(1);
    // The path field is 60 characters wide: three for "C:\" and 57 blanks.
    EXPECT_EQ(std::string(root.path()), "C:\\" + std::string(57, ' '));
    // Numbering starts at 2, so a directory's number is one more than its place in the listing.
    EXPECT_EQ(root.number(), 2);
    EXPECT_EQ(std::string(root.bytes.begin() + 74, root.bytes.begin() + 78), "    ");

    start("A=" + tree.root() + ":removable");
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    // With no drive chosen the scan still completes, and its tables exist but are empty.
    EXPECT_EQ(program->scan.directoryTable.recordCount, 0u);
    program->configuration.record.setText(ConfigField::IncludeDrives, "A");
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths(), std::vector<std::string>{"A:\\"});
}

TEST_F(DriveScanTest, CAAndBGiveThreeEntriesInPathOrderAndTheFileInBIsLinkedToTheThird) {
    test::makeDirectories(tree, "A/B");
    tree.writeFile("A/B/F", "hello");
    tree.writeFile("A/G.TXT", "12345678");
    start();
    ASSERT_EQ(scan(), ScanResult::Completed);
    // While the scan runs the separators are 01h and a subdirectory's last character a "\".
    auto during = recordsOf(*program, program->scan.directoryTable);
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(test::text(during[0]).substr(0, 4), std::string("C:\x01 ", 4));
    EXPECT_EQ(test::text(during[2]).substr(0, 7), "C:\x01"
                                                  "A\x01"
                                                  "B\\");
    finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    EXPECT_EQ(directoryPaths(), (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\A\\B\\"}));
    EXPECT_EQ(filesAt(), (std::vector<std::string>{"F@3", "G.TXT@2"}));
    // The totals of what each directory holds itself; none for a root.
    EXPECT_EQ(directory(2).total(), 8u);
    EXPECT_EQ(directory(3).total(), 5u);
    EXPECT_EQ(directory(1).bytes[74], ' ');
}

TEST_F(DriveScanTest, FilesAreLinkedToTheirDirectoriesAfterThePathOrderChangesTheirPlaces) {
    // Breadth first the scan lists C:\, A, B, A\Y; in path order A\Y comes before B.
    test::makeDirectories(tree, "A/Y");
    tree.makeDirectory("B");
    tree.writeFile("A/Y/IN_Y.TXT");
    tree.writeFile("B/IN_B.TXT");
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths(),
              (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\A\\Y\\", "C:\\B\\"}));
    EXPECT_EQ(filesAt(), (std::vector<std::string>{"IN_B.TXT@4", "IN_Y.TXT@3"}));
    // Each entry keeps the number its listing gave its files: A\Y was the fourth listed.
    EXPECT_EQ(directory(3).number(), 5);
    EXPECT_EQ(directory(4).number(), 4);
}

TEST_F(DriveScanTest, SameNamesFollowEachOtherInTheOrderOfTheirDirectoriesAlsoAt2And256) {
    // With the root at position 1, D000 comes to 2, D100 to 102 and D254 to 256.
    for (int d = 0; d < 255; ++d) {
        char name[8];
        std::snprintf(name, sizeof name, "D%03d", d);
        tree.makeDirectory(name);
        if (d == 0 || d == 254) tree.writeFile(std::string(name) + "/SAME.TXT");
    }
    tree.writeFile("D100/OTHER.TXT");
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    // Positions are stored low byte first, 2 as 02 00 and 256 as 00 01. Comparing those bytes from
    // the left would put D254's file before D000's, so this order shows that they are compared as
    // numbers.
    EXPECT_EQ(filesAt(), (std::vector<std::string>{"OTHER.TXT@102", "SAME.TXT@2", "SAME.TXT@256"}));
}

TEST_F(DriveScanTest, TheDriveListsChooseDrivesOfEveryType) {
    for (const char* d : {"a", "b", "c", "d", "e", "f"})
        tree.makeDirectory(d);
    start("A=" + tree.path("a") + ":removable;B=" + tree.path("b") +
          ":removable;C=" + tree.path("c") + ";D=" + tree.path("d") + ":fixed;E=" + tree.path("e") +
          ":removable;F=" + tree.path("f") + ":network");
    struct Case {
        const char* include;
        const char* exclude;
        const char* chosen; // the letters of A: to G: chosen
    };
    const Case cases[] = {
        {"", "", "CD"},           // fixed disks only; no floppy, removable or network drive
        {"ABEFG", "", "ABCDEFG"}, // named drives of every type, and a letter with no drive
        {"AC", "AC", "AD"},       // the exclusion is not asked for A: and B:, wins for C: to Z:
        {"", "D", "C"},           {"", "c", "CD"}, // only upper-case letters name drives
        {"A1 B-", "", "ABCD"},                     // other characters name nothing
    };
    for (const Case& c : cases) {
        std::string chosen;
        // Drives count from 0 for A:, so the seven steps reach G:, which has no drive behind it.
        for (std::uint8_t drive = 0; drive < 7; ++drive)
            if (driveChosen(program->dos, drive, c.include, c.exclude))
                chosen.push_back(static_cast<char>('A' + drive));
        EXPECT_EQ(chosen, c.chosen) << "include " << c.include << ", exclude " << c.exclude;
    }
    // A chosen letter with no drive behind it is skipped without a word.
    program->configuration.record.setText(ConfigField::IncludeDrives, "ABEFG");
    // C: is chosen as a fixed disk without being named, D: would be too but is excluded, and G: is
    // the letter with no drive.
    program->configuration.record.setText(ConfigField::ExcludeDrives, "D");
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths(), (std::vector<std::string>{"A:\\", "B:\\", "C:\\", "E:\\", "F:\\"}));
    EXPECT_FALSE(program->messages.messagePending());
}

// The search that finds whether a drive answers is its root's listing: each directory is read
// from the host once, also a root of many entries.
TEST_F(DriveScanTest, EveryDirectoryIsReadFromTheHostOnce) {
    for (const char* directory : {"A", "B", "A/C"})
        tree.makeDirectory(directory);
    for (int i = 0; i < 40; ++i)
        tree.writeFile("F" + std::to_string(i) + ".TXT");
    tree.writeFile("A/C/LAST.TXT");
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths().size(), 4u);
    EXPECT_EQ(fileRecords().size(), 41u);
    const Dos::HostReads& reads = program->dos.hostReads();
    EXPECT_EQ(reads.listings + reads.readAhead, 4u);
}

TEST_F(DriveScanTest, DotsAreNoEntriesAndHiddenAndReadOnlyFilesAreRecordedLikeAnyOther) {
    tree.makeDirectory("SUB");
    tree.writeFile(".profile", "x");
    tree.writeFile("SUB/LOCKED.TXT", "y");
    tree.makeReadOnly("SUB/LOCKED.TXT");
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths(), (std::vector<std::string>{"C:\\", "C:\\SUB\\"}));
    auto files = fileRecords();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(test::text(files[0]).substr(0, 12), "LOCKED.TXT  ");
    EXPECT_EQ(files[0][file_entry::attribute], dos_attribute::readOnly | dos_attribute::archive);
    EXPECT_EQ(test::text(files[1]).substr(0, 12), hashedShortName(".profile", 0) + "    ");
    EXPECT_EQ(files[1][file_entry::attribute], dos_attribute::hidden | dos_attribute::archive);
    EXPECT_EQ(files[1][23], ' ');
}

TEST_F(DriveScanTest, EscapeStopsTheScanAtOnceLeavesTheKeyAndGivesTheCurrentDriveBack) {
    for (int d = 0; d < 20; ++d) {
        test::makeDirectories(tree, "c/D" + std::to_string(d));
        for (int f = 0; f < 5; ++f)
            tree.writeFile("c/D" + std::to_string(d) + "/F" + std::to_string(f));
    }
    tree.makeDirectory("d");
    start("C=" + tree.path("c") + ";D=" + tree.path("d"));
    program->dos.selectDrive(3); // D:
    // The user presses Escape once the scan has found 23 files.
    KeyboardLook user([&](Keyboard& keyboard) {
        if (program->scan.fileTable.recordCount == 23 && keyboard.empty())
            keyboard.push(DecodedKey{test::key::escape, 0});
    });
    program->bios.useKeySource(user);
    EXPECT_EQ(scan(), ScanResult::Stopped);
    EXPECT_TRUE(stop->seen());
    EXPECT_EQ(program->scan.fileTable.recordCount, 23u); // nothing listed after the key
    EXPECT_EQ(program->bios.peekKey(), test::key::escape);
    EXPECT_EQ(program->dos.currentDrive(), 3);
    // No further drive was started; the directories waiting were counted all the same.
    EXPECT_EQ(directoryPaths().back(), "C:\x01"
                                       "D9\\");
    EXPECT_EQ(readLe16(program->scan.directoryCount.data()), 21);
    EXPECT_FALSE(program->screen.displayOnlyUp());
}

TEST_F(DriveScanTest, WithTheUsualLookAtTheKeyboardAnEscapeWaitingStopsTheScanAtItsStart) {
    test::makeDirectories(tree, "A/B");
    start();
    stop = std::make_unique<StopSignal>(program->bios, StopSignal::usualInterval);
    ScriptedKeys keys;
    keys.typeAhead(test::key::escape);
    program->bios.useKeySource(keys);
    EXPECT_EQ(scan(), ScanResult::Stopped);
    EXPECT_EQ(program->scan.directoryTable.recordCount, 0u);
    EXPECT_EQ(program->bios.peekKey(), test::key::escape);
}

TEST_F(DriveScanTest, QuietModeShowsNothingAndScansTheSame) {
    test::makeDirectories(tree, "A/B");
    tree.writeFile("A/B/F", "hello");
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    auto directories = recordsOf(*program, program->scan.directoryTable);
    auto files = fileRecords();
    program->flags.quietMode = 1;
    auto memory = program->bios.textMemory();
    // The counting pattern gives neighbouring cells different values, so anything written to the
    // screen and left there, blanks included, shows up in the comparison.
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::uint8_t> before(memory.begin(), memory.end());
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), before);
    // The same program is scanned a second time, so equal records also show that nothing carries
    // over from the first scan.
    EXPECT_EQ(recordsOf(*program, program->scan.directoryTable), directories);
    EXPECT_EQ(fileRecords(), files);
}

TEST_F(DriveScanTest, TheProgressWindowShowsThePathAndTheCountAndGoesAtTheEnd) {
    test::makeDirectories(tree, "SOME/DEEPER");
    start();
    std::vector<std::string> rows;
    KeyboardLook watcher([&](Keyboard&) {
        auto cells = [&](int row, int column, int width) {
            std::string shown;
            // A text cell is two bytes, the character and then its colour, so row 10, column 23
            // starts at (10 * 80 + 23) * 2 = 1646.
            for (int c = column; c < column + width; ++c)
                shown.push_back(static_cast<char>(program->bios.textMemory()[(row * 80 + c) * 2]));
            return shown;
        };
        // Takes the path and the count at every look, since the window is gone once the scan
        // returns.
        rows.push_back(cells(10, 23, 32) + "|" + cells(12, 45, 6));
    });
    program->bios.useKeySource(watcher);
    auto before = std::vector<std::uint8_t>(program->bios.textMemory().begin(),
                                            program->bios.textMemory().end());
    ASSERT_EQ(scan(), ScanResult::Completed);
    ASSERT_FALSE(rows.empty());
    // The count of 3 stands for the root, SOME and DEEPER. The path is padded to the 32 columns
    // read, which shows that no rest of a longer text stays behind it.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "C:\\SOME\\DEEPER\\*.*              |3     "),
              rows.end())
        << ::testing::PrintToString(rows);
    // The whole text memory is compared, colours included, so the window has to put back exactly
    // what it covered.
    EXPECT_EQ(std::vector<std::uint8_t>(program->bios.textMemory().begin(),
                                        program->bios.textMemory().end()),
              before);
}

TEST_F(DriveScanTest, ADirectoryThatCannotBeListedStaysWithoutEntriesAndIsCounted) {
    tree.makeDirectory("A");
    tree.makeDirectory("B");
    tree.writeFile("A/KEPT.TXT");
    tree.writeFile("B/LOST.TXT");
    start();
    // B goes once the root's listing has found it, before B's own listing.
    KeyboardLook remover([&](Keyboard&) {
        // Three records mean that the root, A and B are listed. B's existence is asked as well so
        // that the removal happens once, although the callback runs on every later look.
        if (program->scan.directoryTable.recordCount == 3 && tree.exists("B")) {
            tree.remove("B/LOST.TXT");
            tree.remove("B");
        }
    });
    program->bios.useKeySource(remover);
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    // B keeps its record, so the positions of the directories after it would not depend on whether
    // it could be read. The scan still counts as completed.
    EXPECT_EQ(directoryPaths(), (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\B\\"}));
    EXPECT_EQ(filesAt(), std::vector<std::string>{"KEPT.TXT@2"});
    EXPECT_EQ(program->scan.unreadableDirectories, 1u);
    EXPECT_EQ(unreadableDirectoriesMessage(1),
              " Warning: 1 directory could not be read; its files are not recorded.");
    EXPECT_EQ(unreadableDirectoriesMessage(2),
              " Warning: 2 directories could not be read; their files are not recorded.");
    EXPECT_EQ(unreadableDirectoriesMessage(65535).size(), 76u); // within the message line
}

// Every directory whose files cannot be recorded is counted, whichever permission it lacks: one
// that can be listed and not entered (read without search) as much as one that cannot be read.
TEST_F(DriveScanTest, EveryDirectoryWhoseFilesCannotBeRecordedIsCounted) {
    struct Locked {
        const char* name;
        mode_t mode;
    };
    const Locked locked[] = {
        {"LISTONLY", 0600}, {"READONLY", 0400}, {"NOREAD", 0300}, {"SEARCH", 0100}, {"NOTHING", 0}};
    tree.makeDirectory("OPEN");
    tree.writeFile("OPEN/KEPT.TXT");
    for (const Locked& l : locked) {
        tree.makeDirectory(l.name);
        tree.writeFile(std::string(l.name) + "/LOST.TXT");
        tree.makeDirectory(std::string(l.name) + "/SUB");
    }
    for (const Locked& l : locked)
        ASSERT_EQ(::chmod(tree.path(l.name).c_str(), l.mode), 0) << l.name;
    test::PermissionChecks checks;
    if (!checks.inForce()) GTEST_SKIP() << "the permission overrides cannot be dropped";
    start();
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    EXPECT_EQ(directoryPaths(),
              (std::vector<std::string>{"C:\\", "C:\\LISTONLY\\", "C:\\NOREAD\\", "C:\\NOTHING\\",
                                        "C:\\OPEN\\", "C:\\READONLY\\", "C:\\SEARCH\\"}));
    EXPECT_EQ(filesAt(), std::vector<std::string>{"KEPT.TXT@5"});
    EXPECT_EQ(program->scan.unreadableDirectories, std::size(locked));
}

// A tree whose directories are named D<k> and whose files K<k>N<m>, so that every file names
// the directory it belongs in; the tree changes each time the scan looks at the keyboard.
class ChangingTree {
public:
    ChangingTree(const test::TempTree& tree) : tree_(tree) {
        // Builds 40 directories, the first in the root and each other one below an earlier one.
        // For k = 2 the remainder is 0 and the parent is D1. Nothing has been removed yet, so
        // numbers 1 to k - 1 all exist.
        for (int k = 1; k <= 40; ++k)
            addDirectory(k == 1 ? "" : directories_[static_cast<int>(random_() % (k - 1)) + 1]);
    }
    void change() {
        // The limit of 400 keeps the tree from growing for as long as the scan runs. The second
        // test protects the remainder in anyDirectory from a division by zero.
        if (changes_++ >= 400 || directories_.empty()) return;
        switch (random_() % 4) {
        case 0:
            addFile(anyDirectory());
            break;
        case 1:
            if (!files_.empty()) {
                auto file = std::next(files_.begin(), random_() % files_.size());
                std::filesystem::remove(tree_.path(*file));
                files_.erase(file);
            }
            break;
        case 2:
            // A new directory brings its three files with it, so it can be found by the scan with
            // content already inside.
            addDirectory(directories_[anyDirectory()]);
            break;
        case 3: {
            const int k = anyDirectory();
            // A copy is needed: the map entry it comes from is erased below while the path is
            // still being compared.
            const std::string gone = directories_[k];
            std::filesystem::remove_all(tree_.path(gone));
            std::erase_if(directories_, [&](const auto& d) { return d.second.starts_with(gone); });
            std::erase_if(files_, [&](const std::string& f) { return f.starts_with(gone + "/"); });
            break;
        }
        }
    }

private:
    // Gives a directory's number k, not its index in the map; the two part as soon as one is
    // removed. The map must not be empty.
    int anyDirectory() {
        return std::next(directories_.begin(), random_() % directories_.size())->first;
    }
    void addDirectory(const std::string& parent) {
        // A number is never given twice, even after its directory is gone, so the k in a file name
        // points to one directory only.
        const int k = next_++;
        const std::string relative = (parent.empty() ? "" : parent + "/") + "D" + std::to_string(k);
        tree_.makeDirectory(relative);
        // Has to come before the files are added, because addFile looks up the path under k.
        directories_[k] = relative;
        for (int m = 0; m < 3; ++m)
            addFile(k);
    }
    void addFile(int k) {
        // At most 40 + 400 directories are made, so k has up to three digits, and the remainder
        // keeps the last part to three. The longest name, such as K440N999, is eight characters
        // and fits a DOS name unshortened.
        const std::string file =
            directories_[k] + "/K" + std::to_string(k) + "N" + std::to_string(fileNumber_++ % 1000);
        tree_.writeFile(file, "x");
        files_.insert(file);
    }

    const test::TempTree& tree_;
    // The fixed seed gives the same sequence of random numbers in every run.
    std::mt19937 random_{11};
    std::map<int, std::string> directories_; // D<k> and its place in the tree
    std::set<std::string> files_;
    int next_ = 1, fileNumber_ = 0, changes_ = 0;
};

TEST_F(DriveScanTest, ATreeChangingUnderTheScanNeverGivesAFileAWrongDirectory) {
    ChangingTree changing(tree);
    start();
    KeyboardLook changes([&](Keyboard&) { changing.change(); });
    program->bios.useKeySource(changes);
    ASSERT_EQ(scanAndFinish(), ScanResult::Completed);
    const std::vector<std::string> paths = directoryPaths();
    // No directory may be recorded twice, even if entries come and go while their parent is being
    // listed.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    // Without a file the loop below would pass without checking anything.
    ASSERT_GT(program->scan.fileTable.recordCount, 0u);
    for (const std::string& file : filesAt()) {
        const std::size_t at = file.find('@');
        const std::size_t position = std::stoul(file.substr(at + 1));
        ASSERT_GE(position, 1u);
        ASSERT_LE(position, paths.size());
        const std::string& path = paths[position - 1];
        // For "K12N345@7" the N is at index 3, so two characters are taken from index 1, giving
        // "12"; the path at position 7 must then end in "\D12\". Both backslashes matter, since
        // they keep D12 from matching D112 or D120.
        const std::string k = file.substr(1, file.find('N') - 1);
        EXPECT_TRUE(path.ends_with("\\D" + k + "\\")) << file << " in " << path;
    }
}

// 65,535 directories are the most a file's 16-bit directory position can name: the scan that
// meets one more stops with its message.
class DirectoryLimitTest : public DriveScanTest {
protected:
    // On Linux /dev/shm is held in memory, which suits a tree of more than 65,000 directories.
    DirectoryLimitTest() : DriveScanTest("/dev/shm") {}
};

TEST_F(DirectoryLimitTest, AScanOfMoreThan65535DirectoriesStopsWithItsMessage) {
    test::makeTooManyDirectories(tree);
    start();
    stop = std::make_unique<StopSignal>(program->bios, StopSignal::usualInterval);
    EXPECT_EQ(scan(), ScanResult::TooManyDirectories);
    EXPECT_EQ(program->scan.directoryTable.recordCount, 65535u);
    EXPECT_EQ(std::string(program->messages.messageText()), tooManyDirectoriesMessage);
    EXPECT_FALSE(program->screen.displayOnlyUp());
}

// With 65,535 directories the number of the last one listed comes round to 0; its files are
// linked to it all the same.
TEST_F(DriveScanTest, SixtyFiveThousandFiveHundredAndThirtyFiveDirectoriesAreLinked) {
    start();
    program->flags.quietMode = 1;
    ScanState& scan = program->scan;
    program->recordTables.createTable(scan.directoryTable);
    program->recordTables.createTable(scan.fileTable);
    // Listed in descending path order, so that sorting turns the table round.
    char path[32];
    for (std::uint32_t k = 1; k <= 65535; ++k) {
        std::snprintf(path, sizeof path,
                      "C:\x01"
                      "D%05u\\",
                      70000 - k);
        program->recordTables.appendRecord(scan.directoryTable, test::directoryRecord(path));
    }
    // Files of the last listed (number 0), the first (2) and the 256th (257).
    for (std::uint16_t number : {0, 2, 257})
        program->recordTables.appendRecord(scan.fileTable, test::fileRecord("F.TXT", number));
    finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    EXPECT_EQ(filesAt(), (std::vector<std::string>{"F.TXT@1", "F.TXT@65280", "F.TXT@65535"}));
    EXPECT_EQ(std::string(directory(1).path()).substr(0, 11), "C:\\D04465\\ ");
    EXPECT_EQ(directory(1).number(), 0);
}

} // namespace
} // namespace snt
