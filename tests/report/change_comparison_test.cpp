/*
 * Runs compareTracker over small pairs of snapshots and checks which differences it hands out, in
 * what order, and how the pass ends. The fixture's prepare sets up the older snapshot as a tracker
 * file and the newer one as record tables; handlers then turn each call into a line of text, and
 * the list is compared with the expected one. The cases cover plain merging, Escape, failed reads
 * and damage on either side. The stop signal and the pending message outlive a pass, so a loop
 * whose cases set them clears them before the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/change_comparison.h"
#include "report/report_fixture.h"
#include "shell/command_contexts.h"

namespace snt {
namespace {

using test::dosDate;
using test::dosTime;
using test::TestFile;
using test::TestSnapshot;

// Both helpers work on whatever prepare last set up, so a test has to call it first. One checks
// the directory given with each file, the other presses Escape from inside the handlers.
class CompareTrackerTest : public test::ComparisonTest {
protected:
    // One pass with all three slots filled, each call as "modified|new|missing PATH\NAME". Every
    // directory a handler gets must be the record its entry names in its own side's table.
    std::vector<std::string> pass(PassEnd expectedEnd = PassEnd::Finished) {
        std::vector<std::string> calls;
        // Looks the entry's directory position up afresh and compares the records byte for byte,
        // so the right file handed over with another file's directory fails here. A failed ASSERT
        // leaves only this lambda; the pass goes on.
        auto checkDirectory = [&](RecordTable& table, const FileEntry& entry,
                                  const DirectoryEntry& directory) {
            RecordTables& tables = program->recordTables;
            DirectoryEntry stored;
            ASSERT_TRUE(tables.seekRecord(table, entry.directoryPosition()));
            ASSERT_TRUE(tables.copyNextRecord(table, stored.bytes));
            EXPECT_EQ(stored.bytes, directory.bytes);
        };
        ChangeHandlers handlers;
        handlers.onModified = [&](const FileEntry& tracker, const FileEntry& current,
                                  const DirectoryEntry& directory) {
            // A modified file stands on both sides, perhaps at different directory positions. The
            // directory handed over is the current side's, so it must not be looked up in
            // trackerDirectories.
            checkDirectory(*comparison().directories, current, directory);
            EXPECT_EQ(tracker.name(), current.name());
            calls.push_back("modified " + test::pathOf(directory) + test::nameOf(current));
        };
        handlers.onNew = [&](const FileEntry& current, const DirectoryEntry& directory) {
            checkDirectory(*comparison().directories, current, directory);
            calls.push_back("new " + test::pathOf(directory) + test::nameOf(current));
        };
        handlers.onMissing = [&](const FileEntry& tracker, const DirectoryEntry& directory) {
            checkDirectory(comparison().trackerDirectories, tracker, directory);
            calls.push_back("missing " + test::pathOf(directory) + test::nameOf(tracker));
        };
        EXPECT_EQ(compareTracker(comparisonContext(*program, *stop), handlers), expectedEnd);
        return calls;
    }

    // One pass in which Escape is pressed at the first handler called, and seen there, as the
    // report's progress step sees it.
    std::vector<std::string> passEscapedAtFirstCall() {
        std::vector<std::string> calls;
        // Each call presses Escape, but the first press is the one that counts: the calls after it
        // show what the pass still reports once it has been asked to stop.
        auto record = [&](std::string call) {
            calls.push_back(std::move(call));
            pressEscape();
        };
        ChangeHandlers handlers;
        handlers.onModified = [&](const FileEntry&, const FileEntry& current,
                                  const DirectoryEntry& directory) {
            record("modified " + test::pathOf(directory) + test::nameOf(current));
        };
        handlers.onNew = [&](const FileEntry& current, const DirectoryEntry& directory) {
            record("new " + test::pathOf(directory) + test::nameOf(current));
        };
        handlers.onMissing = [&](const FileEntry& tracker, const DirectoryEntry& directory) {
            record("missing " + test::pathOf(directory) + test::nameOf(tracker));
        };
        // The signal keeps a press it has seen, and the cases of one test share it. Without the
        // reset the next case would end before its first call.
        stop->reset();
        EXPECT_EQ(compareTracker(comparisonContext(*program, *stop), handlers), PassEnd::Escaped);
        return calls;
    }
};

struct MergeCase {
    const char* what;
    TestSnapshot older, newer;
    bool compareAttributes;
    std::vector<std::string> calls;
};

const TestSnapshot sample{
    {"C:\\", "C:\\A\\", "C:\\B\\"},
    {{"AUTOEXEC.BAT", 1}, {"X.TXT", 2}, {"X.TXT", 3}, {"PROG.EXE", 3, 0x21}, {"B.DAT", 2}}};

TestSnapshot with(TestSnapshot snapshot, std::vector<TestFile> more) {
    snapshot.files.insert(snapshot.files.end(), more.begin(), more.end());
    return snapshot;
}

// Name and directory must both match, as X.TXT alone would hit two files. If nothing matches, the
// snapshot comes back unchanged and without complaint, so a mistyped name makes a case of
// identical sides.
TestSnapshot changed(TestSnapshot snapshot, const std::string& name, std::uint16_t directory,
                     void (*change)(TestFile&)) {
    for (TestFile& file : snapshot.files)
        if (file.name == name && file.directory == directory) change(file);
    return snapshot;
}

const std::vector<MergeCase> mergeCases{
    {"identical sides", sample, sample, true, {}},
    {"a file that sorts after every name is missing",
     with(sample, {{"ZZZZZZZZ.ZZZ", 2}}),
     sample,
     false,
     {"missing C:\\A\\ZZZZZZZZ.ZZZ"}},
    {"a file that sorts after every name is new",
     sample,
     with(sample, {{"ZZZZZZZZ.ZZZ", 1}}),
     false,
     {"new C:\\ZZZZZZZZ.ZZZ"}},
    {"an empty file table: every tracker entry is missing",
     sample,
     {sample.directories, {}},
     false,
     {"missing C:\\AUTOEXEC.BAT", "missing C:\\A\\B.DAT", "missing C:\\B\\PROG.EXE",
      "missing C:\\A\\X.TXT", "missing C:\\B\\X.TXT"}},
    {"an empty file section: every current entry is new",
     {sample.directories, {}},
     sample,
     false,
     {"new C:\\AUTOEXEC.BAT", "new C:\\A\\B.DAT", "new C:\\B\\PROG.EXE", "new C:\\A\\X.TXT",
      "new C:\\B\\X.TXT"}},
    {"one name in two directories, one removed: the other still matches",
     sample,
     {{"C:\\", "C:\\B\\"}, {{"AUTOEXEC.BAT", 1}, {"X.TXT", 2}, {"PROG.EXE", 2, 0x21}}},
     false,
     {"missing C:\\A\\B.DAT", "missing C:\\A\\X.TXT"}},
    {"a directory added before the others shifts their positions, not their files",
     sample,
     with({{"C:\\", "C:\\0\\", "C:\\A\\", "C:\\B\\"},
           {{"AUTOEXEC.BAT", 1}, {"X.TXT", 3}, {"X.TXT", 4}, {"PROG.EXE", 4, 0x21}, {"B.DAT", 3}}},
          {{"X.TXT", 2}}),
     false,
     {"new C:\\0\\X.TXT"}},
    {"a time two seconds later is a change",
     sample,
     changed(sample, "X.TXT", 3, [](TestFile& f) { f.time += 1; }),
     false,
     {"modified C:\\B\\X.TXT"}},
    {"size and date changes",
     sample,
     changed(changed(sample, "B.DAT", 2, [](TestFile& f) { f.size = 0; }), "AUTOEXEC.BAT", 1,
             [](TestFile& f) { f.date = dosDate(1994, 1, 1); }),
     false,
     {"modified C:\\AUTOEXEC.BAT", "modified C:\\A\\B.DAT"}},
    {"the archive bit alone, attributes not compared",
     sample,
     changed(sample, "PROG.EXE", 3, [](TestFile& f) { f.attribute = 0x01; }),
     false,
     {}},
    {"the archive bit alone, attributes compared",
     sample,
     changed(sample, "PROG.EXE", 3, [](TestFile& f) { f.attribute = 0x01; }),
     true,
     {"modified C:\\B\\PROG.EXE"}},
    {"missing, new and modified interleaved",
     with(sample, {{"C.TXT", 1}, {"Y.TXT", 3}}),
     changed(with(sample, {{"A.TXT", 3}, {"D.TXT", 1}, {"Y.TXT", 2}}), "X.TXT", 2,
             [](TestFile& f) { f.size = 7; }),
     false,
     {"new C:\\B\\A.TXT", "missing C:\\C.TXT", "new C:\\D.TXT", "modified C:\\A\\X.TXT",
      "new C:\\A\\Y.TXT", "missing C:\\B\\Y.TXT"}},
};

TEST_F(CompareTrackerTest, MergesByNameThenByDirectoryPath) {
    for (const MergeCase& c : mergeCases) {
        SCOPED_TRACE(c.what);
        prepare(c.older, c.newer);
        comparison().compareAttributes = c.compareAttributes ? 1 : 0;
        EXPECT_EQ(pass(), c.calls);
        // A second pass reads the file section again from its start.
        EXPECT_EQ(pass(), c.calls);
        EXPECT_FALSE(program->messages.messagePending());
    }
}

// All five tracker entries are missing here, each call using up a line of its own, so a press in
// the second call leaves the count at exactly two.
TEST_F(CompareTrackerTest, EscapeEndsThePassBeforeTheNextDifference) {
    prepare(sample, {sample.directories, {}});
    pressEscape();
    EXPECT_EQ(pass(PassEnd::Escaped), std::vector<std::string>{});
    // Only onMissing is filled: with no files on the newer side, none can be new or modified.
    ChangeHandlers handlers;
    int calls = 0;
    handlers.onMissing = [&](const FileEntry&, const DirectoryEntry&) {
        if (++calls == 2) pressEscape();
    };
    stop->reset();
    EXPECT_EQ(compareTracker(comparisonContext(*program, *stop), handlers), PassEnd::Escaped);
    EXPECT_EQ(calls, 2);
}

// Escape is looked at only before the next tracker line is read: new files taken while a
// tracker entry is in hand are still compared with it, and reported.
TEST_F(CompareTrackerTest, EscapeIsLookedAtBeforeEachTrackerLine) {
    struct Case {
        const char* what;
        TestSnapshot older, newer;
        std::vector<std::string> calls;
    };
    const TestSnapshot twoDirectories{{"C:\\", "C:\\A\\", "C:\\B\\"}, {}};
    const Case cases[] = {
        {"new names before the tracker entry in hand",
         {{"C:\\"}, {{"M.TXT", 1}, {"N.TXT", 1}}},
         {{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"M.TXT", 1}, {"N.TXT", 1}, {"Z.TXT", 1}}},
         {"new C:\\A.TXT", "new C:\\B.TXT"}},
        {"the same name in a directory that sorts first",
         {twoDirectories.directories, {{"X.TXT", 3}, {"Y.TXT", 1}}},
         {twoDirectories.directories, {{"X.TXT", 2}, {"X.TXT", 3, 0x21, 9}, {"Z.TXT", 1}}},
         {"new C:\\A\\X.TXT", "modified C:\\B\\X.TXT"}},
        {"a missing file",
         {{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}}},
         {{"C:\\"}, {{"Z.TXT", 1}}},
         {"missing C:\\A.TXT"}},
        {"a modified file",
         {{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"C.TXT", 1}}},
         {{"C:\\"}, {{"A.TXT", 1, 0x20, 5}, {"B.TXT", 1, 0x20, 5}, {"C.TXT", 1}}},
         {"modified C:\\A.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.older, c.newer);
        EXPECT_EQ(passEscapedAtFirstCall(), c.calls);
    }
}

TEST_F(CompareTrackerTest, AReadErrorEndsThePassWithItsMessage) {
    prepare(sample, sample);
    // With its handle closed the pass fails at its first read, so no handler is called.
    program->dos.closeFile(comparison().trackerHandle);
    EXPECT_EQ(pass(PassEnd::ReadError), std::vector<std::string>{});
    EXPECT_TRUE(program->messages.messagePending());
    EXPECT_EQ(program->messages.messageText().substr(0, trackerReadErrorMessage.size()),
              trackerReadErrorMessage);
}

// A read that fails after the first difference (the file taken away from under the pass): the
// tracker line read before it was whole and sound, and is compared before the pass ends.
TEST_F(CompareTrackerTest, AReadErrorPartWayComparesTheLastLineReadBeforeIt) {
    struct Case {
        const char* what;
        TestSnapshot newer;
        std::vector<std::string> calls;
    };
    const TestSnapshot older{{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"C.TXT", 1}}};
    // A.TXT is reported only after B.TXT has been read and checked against it. The file is closed
    // in that first call, so reading C.TXT fails; B.TXT is still compared, and C.TXT is not
    // reported.
    const Case cases[] = {
        {"every file gone", {{"C:\\"}, {}}, {"missing A.TXT", "missing B.TXT"}},
        {"every file changed",
         {{"C:\\"}, {{"A.TXT", 1, 0x20, 1}, {"B.TXT", 1, 0x20, 1}, {"C.TXT", 1, 0x20, 1}}},
         {"modified A.TXT", "modified B.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(older, c.newer);
        // A message left by the case before would satisfy the check at the end of this one.
        program->messages.clearPendingMessage();
        std::vector<std::string> calls;
        auto call = [&](const std::string& what) {
            // Must come before the push_back: calls is empty only in the first call, so the handle
            // is closed once.
            if (calls.empty()) program->dos.closeFile(comparison().trackerHandle);
            calls.push_back(what);
        };
        ChangeHandlers handlers;
        handlers.onModified = [&](const FileEntry& tracker, const FileEntry&,
                                  const DirectoryEntry&) {
            call("modified " + test::nameOf(tracker));
        };
        handlers.onMissing = [&](const FileEntry& tracker, const DirectoryEntry&) {
            call("missing " + test::nameOf(tracker));
        };
        EXPECT_EQ(compareTracker(comparisonContext(*program, *stop), handlers), PassEnd::ReadError);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(program->messages.messageText().substr(0, trackerReadErrorMessage.size()),
                  trackerReadErrorMessage);
    }
}

// The first dot decides. It stands ninth at the latest after a full name, as in ABCDEFGH.EXE;
// NAME.EX.EXE is refused although EXE follows its second dot.
TEST(ExecutableNames, TheFourExtensionsAfterADotInTheFirstNine) {
    struct Case {
        const char* name;
        bool executable;
    };
    // The first element is spelled Case to give the braced list its element type; the others are
    // converted to it.
    for (Case c : {Case{"PROG.EXE", true},
                   {"A.COM", true},
                   {"X.BIN", true},
                   {"Y.OVL", true},
                   {"ABCDEFGH.EXE", true},
                   {"README", false},
                   {"NOTES.TXT", false},
                   {"A.EX", false},
                   {"EXE", false},
                   {"NAME.EX.EXE", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isExecutableName(test::makeFileEntry({c.name})), c.executable);
    }
}

// A tracker file damaged in its third line, or before it: the first entry (missing, since the
// newer side is empty) is reported; the second is not, as the line after it could not be checked
// against it; then the pass stops at the damage with its message.
struct DamageCase {
    const char* what;
    void (*damage)(std::string& bytes, std::size_t thirdLine);
    std::vector<std::string> calls;
    std::vector<std::string> directories = {"C:\\", "C:\\D\\"};
};

// Kept outside the test because the damage functions are plain function pointers, and a lambda
// that captures a local variable cannot become one.
constexpr std::size_t twoLines = 2 * fileLineSize;

// Bytes 12 and 13 of a file line hold the directory position, low byte first: a 3 in byte 12 turns
// C.TXT's 2 into 3, where only two directories exist. A leading '0' makes C.TXT into 0.TXT, which
// sorts before B.TXT. Cutting the last byte of the second line holds back even A.TXT, as the line
// after it cannot be checked.
const std::vector<DamageCase> damageCases{
    {"directory position 0",
     [](std::string& b, std::size_t l) { b[l + 12] = b[l + 13] = 0; },
     {"missing C:\\A.TXT"}},
    {"directory position beyond the directory section",
     [](std::string& b, std::size_t l) { b[l + 12] = 3; },
     {"missing C:\\A.TXT"}},
    {"directory position far beyond",
     [](std::string& b, std::size_t l) { b[l + 12] = b[l + 13] = '\xFF'; },
     {"missing C:\\A.TXT"}},
    {"the section ends inside a line",
     [](std::string& b, std::size_t l) { b.resize(l + 25); },
     {"missing C:\\A.TXT"}},
    {"the section ends inside its first line",
     [](std::string& b, std::size_t l) { b.resize(l - twoLines - 1); },
     {}},
    {"the section ends inside its second line",
     [](std::string& b, std::size_t l) { b.resize(l - 1); },
     {}},
    {"no separator",
     [](std::string& b, std::size_t l) { b[l - twoLines - 2] = b[l - twoLines - 1] = ' '; },
     {}},
    {"a line without its line end",
     [](std::string& b, std::size_t l) { b[l + 24] = ' '; },
     {"missing C:\\A.TXT"}},
    {"a control character in a name",
     [](std::string& b, std::size_t l) { b[l + 1] = '\x07'; },
     {"missing C:\\A.TXT"}},
    {"a control character in a path the entry names",
     [](std::string&, std::size_t) {},
     {"missing C:\\A.TXT"},
     {"C:\\", "C:\\D\x1B[2J\\"}},
    {"entries out of order",
     [](std::string& b, std::size_t l) { b[l] = '0'; },
     {"missing C:\\A.TXT"}},
    {"a line twice: B.TXT in C:\\ after itself",
     [](std::string& b, std::size_t l) {
         // Equal counts as out of order: name and path together must rise from each line to the
         // next.
         b.replace(l, fileLineSize, b.substr(l - fileLineSize, fileLineSize));
     },
     {"missing C:\\A.TXT"}},
};

TEST_F(CompareTrackerTest, ADamagedTrackerFileStopsThePassAtTheDamage) {
    // C.TXT alone lies in directory 2, so a bad path there is not met before the third line.
    const TestSnapshot older{{"C:\\", "C:\\D\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"C.TXT", 2}}};
    for (const DamageCase& c : damageCases) {
        SCOPED_TRACE(c.what);
        program->messages.clearPendingMessage();
        std::string bytes = test::trackerFileBytes(older);
        const std::size_t thirdLine = 2 * directoryLineSize + 2 + twoLines;
        c.damage(bytes, thirdLine);
        prepareBytes(bytes, c.directories, {{"C:\\"}, {}});
        EXPECT_EQ(pass(PassEnd::Damaged), c.calls);
        EXPECT_EQ(program->messages.messageText().substr(0, damagedTrackerMessage("").size()),
                  damagedTrackerMessage(""));
    }
}

// Two lines swapped on one side of sides that are otherwise alike but for F01.TXT, which the
// newer side lacks: what comes before the swap is reported, and nothing that rests on a line out
// of place (each file between the two places would be taken for added or removed).
TEST_F(CompareTrackerTest, ALineOutOfPlaceIsFoundBeforeItIsUsed) {
    // The numbers are padded to two digits, so the list is in name order as built: F02 before F10.
    // Dropping F01.TXT from the newer side gives one difference ahead of the swap.
    TestSnapshot all{{"C:\\"}, {}};
    for (int n = 1; n <= 30; ++n)
        all.files.push_back({std::string(n < 10 ? "F0" : "F") + std::to_string(n) + ".TXT", 1});
    TestSnapshot withoutFirst = all;
    withoutFirst.files.erase(withoutFirst.files.begin());
    const std::size_t fileSection = directoryLineSize + 2;
    for (bool trackerSide : {true, false}) {
        SCOPED_TRACE(trackerSide ? "the tracker file" : "the newer side");
        program->messages.clearPendingMessage();
        if (trackerSide) {
            // Lines 3 and 20: F03.TXT and F20.TXT.
            std::string bytes = test::trackerFileBytes(all);
            // The lines now run F01, F02, F20, F04. F20 after F02 still rises; only F04 after it
            // shows that something is wrong. Compared at once, F20 would have made F03 to F19 of
            // the newer side look new.
            std::swap_ranges(bytes.begin() + fileSection + 2 * fileLineSize,
                             bytes.begin() + fileSection + 3 * fileLineSize,
                             bytes.begin() + fileSection + 19 * fileLineSize);
            prepareBytes(bytes, all.directories, withoutFirst);
        } else {
            // Records 2 and 19: F03.TXT and F20.TXT.
            prepare(all, withoutFirst);
            // Records count from 1 and the newer side begins with F02.TXT, so record 2 is F03.TXT.
            // The spans view the records themselves, so swapping their bytes changes the table in
            // place.
            RecordTables& tables = program->recordTables;
            ASSERT_TRUE(tables.seekRecord(fileTable, 2));
            std::span<std::uint8_t> third = tables.nextRecord(fileTable);
            ASSERT_TRUE(tables.seekRecord(fileTable, 19));
            std::span<std::uint8_t> twentieth = tables.nextRecord(fileTable);
            std::swap_ranges(third.begin(), third.end(), twentieth.begin());
        }
        EXPECT_EQ(pass(PassEnd::Damaged), std::vector<std::string>{"missing C:\\F01.TXT"});
        EXPECT_EQ(program->messages.messageText().substr(0, damagedTrackerMessage("").size()),
                  damagedTrackerMessage(""));
    }
}

// The tracker side has no files, so each entry compared is new. C.TXT names directory 2 where the
// newer side has one.
TEST_F(CompareTrackerTest, ADamagedNewerSideStopsThePassToo) {
    // A second tracker file read into the newer tables may name a directory it does not have.
    // B.TXT is not reported either: the entry after it could not be checked against it.
    prepare({{"C:\\"}, {}}, {{"C:\\"}, {{"A.TXT", 1}, {"B.TXT", 1}, {"C.TXT", 2}}});
    EXPECT_EQ(pass(PassEnd::Damaged), std::vector<std::string>{"new C:\\A.TXT"});
}

} // namespace
} // namespace snt
