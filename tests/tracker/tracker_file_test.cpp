/*
 * Writes directory and file tables to a tracker file in a temporary tree, reads them back and
 * checks the bytes, the results, the messages and what is left on disk. Reading takes two passes
 * over one open handle: the directory pass opens the file and returns the handle with its line
 * count, and the file pass needs both to find its section. The caller closes the handle, also
 * after a pass that failed once the file was open. The later tests cut or alter the bytes, fill
 * the disk, withhold memory, and check how tracker names and directories are put together.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "report/change_comparison.h"
#include "shell/command_contexts.h"
#include "tracker/directory_key.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_fixture.h"
#include "tracker/snapshot_checks.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_name.h"

namespace snt {
namespace {

using test::directoryRecord;
using test::fileRecord;
using test::recordsOf;

// Two empty tables on a program whose C: is the temporary tree, so that C:\SNT\X in a call and
// SNT/X in the tree are the same file. The tests fill the tables by hand, without a scan.
class TrackerFileTest : public ::testing::Test {
protected:
    TrackerFileTest() {
        tree.makeDirectory("SNT");
        tables.createTable(directories);
        tables.createTable(files);
    }
    ~TrackerFileTest() override {
        tables.freeTable(directories);
        tables.freeTable(files);
    }
    void addDirectory(const std::string& path) {
        tables.appendRecord(directories, directoryRecord(path));
    }
    // The position is 1-based and names a line of the directory table: 1 is the directory added
    // first. Nothing here checks that the directory exists.
    void addFile(const std::string& name, std::uint16_t position, std::uint32_t size = 0) {
        tables.appendRecord(files, fileRecord(name, position, size));
    }
    bool write(const std::string& path = "C:\\SNT\\D930504A.SNT") {
        return writeTrackerFile(trackerFileContext(*program), path, directories, files);
    }
    std::string message() const { return std::string(program->messages.messageText()); }
    // Message texts are compared over their full 78 characters, so an expected text has to be
    // filled with blanks to that length first.
    static std::string padded(std::string_view text) {
        std::string line(text);
        line.resize(78, ' ');
        return line;
    }

    // The order of these members matters: the program is made on the tree, and the reference is
    // bound to the program's own tables. Destruction runs the other way, after the destructor's
    // body has freed both tables, so the program is still there to free them.
    test::TempTree tree;
    std::unique_ptr<Program> program = test::makeProgram(tree);
    RecordTables& tables = program->recordTables;
    // The first number is the record's length. A line in the file is two bytes longer for its CR
    // LF, which gives the 82 and 26 used in the sizes below.
    RecordTable directories{80, 10};
    RecordTable files{24, 18};
};

TEST_F(TrackerFileTest, TwoDirectoriesAndThreeFilesAreTheirBytesWithLineEndsAndTheSeparator) {
    addDirectory("C:\\");
    addDirectory("C:\\DOS\\");
    addFile("AUTOEXEC.BAT", 1, 120);
    addFile("COMMAND.COM", 1, 47845);
    addFile("EDIT.COM", 2, 413);
    ASSERT_TRUE(write());
    const std::string file = tree.readFile("SNT/D930504A.SNT");
    // Two directory lines, the separator and three file lines: 164 + 2 + 78 = 244 bytes. The
    // separator has no CR LF of its own.
    ASSERT_EQ(file.size(), 2u * 82 + 2 + 3u * 26);
    std::string expected;
    for (const auto& record : recordsOf(*program, directories))
        expected += test::text(record) + "\r\n";
    expected += "\xFF\xFF";
    for (const auto& record : recordsOf(*program, files))
        expected += test::text(record) + "\r\n";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(tree.list("SNT"), std::vector<std::string>{"D930504A.SNT"}); // nothing beside it
    EXPECT_FALSE(program->messages.messagePending());
    // Both cursors are back on the first record.
    EXPECT_EQ(directories.cursor, (TableCursor{0, 2}));
    EXPECT_EQ(files.cursor, (TableCursor{0, 2}));
}

TEST_F(TrackerFileTest, AnEmptyDriveIs84BytesAndNoDriveIsTheSeparatorAloneWhichReadsAsNothing) {
    // Both tables are still empty, so only the two separator bytes are written; one directory then
    // makes it 82 + 2 = 84.
    ASSERT_TRUE(write("C:\\SNT\\NONE.SNT"));
    EXPECT_EQ(tree.readFile("SNT/NONE.SNT"), "\xFF\xFF");
    addDirectory("C:\\");
    ASSERT_TRUE(write("C:\\SNT\\EMPTY.SNT"));
    EXPECT_EQ(tree.readFile("SNT/EMPTY.SNT").size(), 84u);

    RecordTable read{80, 18};
    tables.createTable(read);
    TrackerDirectories none =
        readTrackerDirectories(trackerFileContext(*program), "C:\\SNT\\NONE.SNT", read);
    // Two bytes are less than one directory line, so the result is Failed and not Damaged: there
    // is no whole line to keep.
    EXPECT_EQ(none.result, TrackerRead::Failed);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(read.recordCount, 0u);
    EXPECT_EQ(message(), padded(" Error: Dos Could not Read File."));
    // The file stays open for the caller, who closes it.
    EXPECT_TRUE(program->dos.closeFile(none.handle).ok());

    TrackerDirectories one =
        readTrackerDirectories(trackerFileContext(*program), "C:\\SNT\\EMPTY.SNT", read);
    EXPECT_EQ(one.result, TrackerRead::Read);
    EXPECT_EQ(one.count, 1u);
    EXPECT_EQ(test::pathsOf(*program, read), std::vector<std::string>{"C:\\"});
    EXPECT_TRUE(program->dos.closeFile(one.handle).ok());
    tables.freeTable(read);
}

TEST_F(TrackerFileTest, RoundTripAcrossManyBuffersFindsTheFileSectionAt65602After800Directories) {
    // In path order, as a scan writes them.
    for (int d = 0; d < 800; ++d) {
        // The three digits keep the paths in ascending order as text. Without them D10 would come
        // before D2, and the reader takes a line out of order as damage.
        char path[16];
        std::snprintf(path, sizeof path, "C:\\D%03d\\", d);
        addDirectory(path);
    }
    // 3,000 file lines are 78,000 bytes: the writer flushes its 32,000-byte buffer twice and the
    // reader takes five reads with lines split across them.
    for (int f = 0; f < 3000; ++f)
        addFile("F" + std::to_string(f) + ".TXT", static_cast<std::uint16_t>(f % 800 + 1),
                static_cast<std::uint32_t>(f * 977));
    ASSERT_TRUE(write());
    const std::string file = tree.readFile("SNT/D930504A.SNT");
    // 800 directory lines are 65,600 bytes and the separator makes 65,602. That is past 65,535, so
    // an offset kept in 16 bits would point to the wrong place.
    ASSERT_EQ(file.size(), 65602u + 3000 * 26);
    EXPECT_EQ(file.substr(65600, 2), "\xFF\xFF");
    EXPECT_EQ(file.substr(65602, 7), "F0.TXT ");

    RecordTable readDirectories{80, 18};
    RecordTable readFiles{24, 18};
    tables.createTable(readDirectories);
    tables.createTable(readFiles);
    TrackerDirectories section = readTrackerDirectories(trackerFileContext(*program),
                                                        "C:\\SNT\\D930504A.SNT", readDirectories);
    ASSERT_EQ(section.result, TrackerRead::Read);
    EXPECT_EQ(section.count, 800u);
    EXPECT_EQ(fileSectionOffset(section.count), 65602u);
    // The file pass works on the handle the directory pass left open and takes its count to find
    // where the files begin. Closing the file has to wait until this call is done.
    EXPECT_EQ(
        readTrackerFiles(trackerFileContext(*program), section.handle, section.count, readFiles),
        TrackerRead::Read);
    program->dos.closeFile(section.handle);
    EXPECT_EQ(recordsOf(*program, readDirectories), recordsOf(*program, directories));
    EXPECT_EQ(recordsOf(*program, readFiles), recordsOf(*program, files));
    EXPECT_FALSE(program->messages.messagePending());
    tables.freeTable(readDirectories);
    tables.freeTable(readFiles);
}

TEST_F(TrackerFileTest, AFileThatCannotBeCreatedIsTheOutputMessageAndLeavesNothing) {
    addDirectory("C:\\");
    EXPECT_FALSE(write("C:\\MISSING\\D930504A.SNT"));
    EXPECT_EQ(message(), padded(" Error: Dos Could not Open Output File."));
    // The second way to fail: the directory is there, but the file of that name is read-only. It
    // must keep its text, and the list shows that no half-made file stays beside it.
    tree.writeFile("SNT/LOCKED.SNT", "old");
    tree.makeReadOnly("SNT/LOCKED.SNT");
    EXPECT_FALSE(write("C:\\SNT\\LOCKED.SNT"));
    EXPECT_EQ(tree.readFile("SNT/LOCKED.SNT"), "old");
    EXPECT_EQ(tree.list("SNT"), std::vector<std::string>{"LOCKED.SNT"});
}

TEST_F(TrackerFileTest, ANewFileReplacesTheOldOneOnlyOnceItIsWhole) {
    tree.writeFile("SNT/D930504A.SNT", "the old scan");
    // A leftover of the same name with the extension $$$ must neither stop the new write nor
    // outlive it, so afterwards the tracker file stands alone in its directory.
    tree.writeFile("SNT/D930504A.$$$", "left by a run cut off while it wrote");
    addDirectory("C:\\");
    ASSERT_TRUE(write());
    EXPECT_EQ(tree.readFile("SNT/D930504A.SNT").size(), 84u);
    EXPECT_EQ(tree.list("SNT"), std::vector<std::string>{"D930504A.SNT"});
}

// Runs in a child process: the disk fills up while the file is written (a file size limit
// stands in for the full disk). 0 when the write failed, with the message, the old file whole
// and nothing else left.
int writeOntoAFullDisk(Program& program, const test::TempTree& tree, RecordTable& directories,
                       RecordTable& files) {
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error instead, which is the case under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit lets the first 32,000-byte buffer through and stops the second, so the failure
    // comes when part of the file is already on disk. It holds for the whole process and the hard
    // limit is lowered too, which is why this belongs in a child.
    rlimit limit{40000, 40000};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool written =
        writeTrackerFile(trackerFileContext(program), "C:\\SNT\\D930504A.SNT", directories, files);
    // Only the beginning is compared, because the message text is filled up with blanks.
    const bool messaged = program.messages.messageText().starts_with(outputFileMessage);
    const bool oldWhole = tree.readFile("SNT/D930504A.SNT") == "the old scan";
    const bool alone = tree.list("SNT") == std::vector<std::string>{"D930504A.SNT"};
    return !written && messaged && oldWhole && alone ? 0 : 1;
}

TEST_F(TrackerFileTest, AWriteThatFailsPartWayLosesNeitherTheOldFileNorLeavesAPartialOne) {
    tree.writeFile("SNT/D930504A.SNT", "the old scan");
    // The numbers have no leading zeros, so the paths are not in order. That does no harm here, as
    // this file is never read back.
    for (int d = 0; d < 1000; ++d) // 82,000 bytes, past the limit
        addDirectory("C:\\D" + std::to_string(d) + "\\");
    // The tables are filled before the child starts, which gets a copy of them. Its exit code is
    // all that comes back, so the function folds its four conditions into 0 or 1.
    EXPECT_EXIT(std::exit(writeOntoAFullDisk(*program, tree, directories, files)),
                ::testing::ExitedWithCode(0), "");
}

// A real tree scanned and written is read back into exactly the same tables, and every check of
// a reader takes it as sound: the system's own headers (links, deep directories) as C:, and a
// tree of mixed names as D: (aliases, deep keys, every character DOS allows in a name).
TEST(TrackerFileRoundTrip, AScannedTreeReadsBackRecordForRecord) {
    test::TempTree tree;
    tree.makeDirectory("SNT");
    tree.makeDirectory("mixed");
    for (const char* name : {"!#$%&'()", "-@^_`{}~", "0123456.789", "ABCDEFGH.IJK"}) {
        tree.makeDirectory(std::string("mixed/") + name);
        tree.writeFile(std::string("mixed/") + name + "/" + name, name);
    }
    // Each name is added to the path so far, so the ten directories lie inside one another and the
    // path grows with each step. README and readme are therefore parent and child, not neighbours.
    std::string deep = "mixed";
    for (const char* name : {"Program Files", "a.b.c", ".hidden", "README", "readme", "Ünïcödé",
                             "x", "long name with spaces", "y", "z"}) {
        deep += std::string("/") + name;
        tree.makeDirectory(deep);
        tree.writeFile(deep + "/File One.txt", name);
        tree.writeFile(deep + "/" + name + ".dat", "data");
    }
    // On a system without this directory C: is left out, and the test runs on the mixed tree
    // alone.
    const std::string system = std::filesystem::is_directory("/usr/include") ? "/usr/include" : "";
    std::unique_ptr<Program> program =
        test::makeProgram(tree, (system.empty() ? "" : "C=" + system + ";") +
                                    "D=" + tree.path("mixed") + ";E=" + tree.path("SNT"));
    program->flags.quietMode = 1;
    StopSignal stop(program->bios);
    ASSERT_EQ(scanDrives(scanContext(*program, stop)), ScanResult::Completed);
    finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    ScanState& scan = program->scan;
    // Keeps the test from passing on an almost empty scan. The mixed tree alone has 4 + 10 * 2 =
    // 24 files, so the bound does not depend on C: being there.
    EXPECT_GT(scan.fileTable.recordCount, 20u);
    ASSERT_TRUE(writeTrackerFile(trackerFileContext(*program), "E:\\ROUND.SNT", scan.directoryTable,
                                 scan.fileTable));
    EXPECT_EQ(tree.readFile("SNT/ROUND.SNT").size(),
              scan.directoryTable.recordCount * 82 + 2 + scan.fileTable.recordCount * 26);

    // The directories are read straight into the comparison's own table, where the comparison
    // further down needs them. The file records go into a local table that serves only the checks
    // here.
    ChangeComparison& comparison = program->report.comparison;
    RecordTable& directories = comparison.trackerDirectories;
    RecordTable files{24, 18};
    program->recordTables.createTable(directories);
    program->recordTables.createTable(files);
    TrackerDirectories section =
        readTrackerDirectories(trackerFileContext(*program), "E:\\ROUND.SNT", directories);
    ASSERT_EQ(section.result, TrackerRead::Read);
    EXPECT_EQ(readTrackerFiles(trackerFileContext(*program), section.handle, section.count, files),
              TrackerRead::Read);
    EXPECT_EQ(recordsOf(*program, directories), recordsOf(*program, scan.directoryTable));
    EXPECT_EQ(recordsOf(*program, files), recordsOf(*program, scan.fileTable));
    // As a second tracker file, and compared with the scan it holds: not a difference.
    EXPECT_TRUE(isSoundFileTable(directories, files));
    // The comparison gets the open handle and the offset of the file section, not the file records
    // read above. The file pass has already moved through the file, so the offset is needed to get
    // back, and the handle must stay open until the comparison ends.
    comparison.trackerHandle = section.handle;
    comparison.fileSectionOffset = fileSectionOffset(section.count);
    comparison.directories = &scan.directoryTable;
    comparison.files = &scan.fileTable;
    // All three handlers count into this one variable by reference, so a file reported as changed,
    // new or missing makes the test fail alike.
    int differences = 0;
    ChangeHandlers handlers;
    handlers.onModified = [&](const FileEntry&, const FileEntry&, const DirectoryEntry&) {
        ++differences;
    };
    handlers.onNew = [&](const FileEntry&, const DirectoryEntry&) { ++differences; };
    handlers.onMissing = [&](const FileEntry&, const DirectoryEntry&) { ++differences; };
    EXPECT_EQ(compareTracker(comparisonContext(*program, stop), handlers), PassEnd::Finished);
    EXPECT_EQ(differences, 0);
    EXPECT_FALSE(program->messages.messagePending());
    program->dos.closeFile(section.handle);
    std::size_t keys = 0;
    for (const std::string& path : test::pathsOf(*program, directories))
        keys += isDirectoryKey(path) ? 1 : 0;
    // Requires at least one key among the paths; otherwise the round trip would pass without
    // having tried one.
    EXPECT_GT(keys, 0u);
    for (RecordTable* table : {&directories, &files, &scan.directoryTable, &scan.fileTable})
        program->recordTables.freeTable(*table);
}

// Adds a way to read any bytes as a tracker file: whole() gives a good file to cut or alter, and
// read() writes the changed bytes to disk and runs both passes on them.
class DamagedFileTest : public TrackerFileTest {
protected:
    // A tracker file with two directories and three files, as written.
    std::string whole() {
        addDirectory("C:\\");
        addDirectory("C:\\DOS\\");
        addFile("A.TXT", 1);
        addFile("B.TXT", 2);
        addFile("C.TXT", 2);
        // An ASSERT cannot stand here, as it returns without a value and this function returns a
        // string.
        EXPECT_TRUE(write("C:\\SNT\\WHOLE.SNT"));
        return tree.readFile("SNT/WHOLE.SNT");
    }
    // The defaults stand for a file pass that did not run: when the directory section is not read
    // whole, the files stay at Failed and 0.
    struct Outcome {
        TrackerRead directories = TrackerRead::Failed;
        std::uint32_t directoryCount = 0;
        TrackerRead files = TrackerRead::Failed;
        std::uint32_t fileCount = 0;
    };
    Outcome read(const std::string& bytes) {
        tree.writeFile("SNT/TEST.SNT", bytes);
        RecordTable readDirectories{80, 18};
        RecordTable readFiles{24, 18};
        tables.createTable(readDirectories);
        tables.createTable(readFiles);
        Outcome outcome;
        TrackerDirectories section = readTrackerDirectories(trackerFileContext(*program),
                                                            "C:\\SNT\\TEST.SNT", readDirectories);
        outcome.directories = section.result;
        // Counted in the table itself, so that it shows how many records were really kept.
        outcome.directoryCount = readDirectories.recordCount;
        if (section.result == TrackerRead::Read) {
            outcome.files = readTrackerFiles(trackerFileContext(*program), section.handle,
                                             section.count, readFiles);
            outcome.fileCount = readFiles.recordCount;
        }
        // A handle of 0 means the file was not opened. Any other is closed here, whatever the
        // passes returned.
        if (section.handle != 0) program->dos.closeFile(section.handle);
        tables.freeTable(readDirectories);
        tables.freeTable(readFiles);
        return outcome;
    }
};

TEST_F(DamagedFileTest, IsReadUpToItsLastWholeLineAndReportedAsDamaged) {
    // Where the cuts below fall: directory lines begin at 0 and 82, the separator is at 164 and
    // 165, and file lines begin at 166, 192 and 218. A cut at 240 is inside the third file line,
    // so two files remain; a cut at 243 leaves that line its CR but not its LF, with the same
    // result.
    const std::string file = whole();
    ASSERT_EQ(file.size(), 244u);
    const std::string damaged = padded(damagedFileMessage);
    struct Case {
        const char* what;
        std::string bytes;
        TrackerRead directories;
        std::uint32_t directoryCount;
        TrackerRead files;
        std::uint32_t fileCount;
        std::string message;
    };
    const Case cases[] = {
        {"whole", file, TrackerRead::Read, 2, TrackerRead::Read, 3, ""},
        {"ends inside the last file line", file.substr(0, 240), TrackerRead::Read, 2,
         TrackerRead::Damaged, 2, damaged},
        {"ends on a line's CR", file.substr(0, 243), TrackerRead::Read, 2, TrackerRead::Damaged, 2,
         damaged},
        {"ends inside the second directory line", file.substr(0, 120), TrackerRead::Damaged, 1,
         TrackerRead::Failed, 0, damaged},
        {"ends on one byte of the separator", file.substr(0, 165), TrackerRead::Damaged, 2,
         TrackerRead::Failed, 0, damaged},
        {"no separator after whole lines", file.substr(0, 164), TrackerRead::Damaged, 2,
         TrackerRead::Failed, 0, damaged},
        {"a line without its CR LF", file.substr(0, 82 + 80) + "XY" + file.substr(164),
         TrackerRead::Damaged, 1, TrackerRead::Failed, 0, damaged},
        {"empty", "", TrackerRead::Failed, 0, TrackerRead::Failed, 0,
         padded(" Error: Dos Could not Read File.")},
        {"less than one line", file.substr(0, 50), TrackerRead::Failed, 0, TrackerRead::Failed, 0,
         padded(" Error: Dos Could not Read File.")},
    };
    for (const Case& c : cases) {
        // Without this a message left by the case before would be taken for this one's.
        program->messages.clearPendingMessage();
        Outcome outcome = read(c.bytes);
        EXPECT_EQ(outcome.directories, c.directories) << c.what;
        EXPECT_EQ(outcome.directoryCount, c.directoryCount) << c.what;
        EXPECT_EQ(outcome.files, c.files) << c.what;
        EXPECT_EQ(outcome.fileCount, c.fileCount) << c.what;
        EXPECT_EQ(program->messages.messagePending() ? message() : "", c.message) << c.what;
    }
}

// A directory section as given, then the separator and no file.
std::string directorySection(const std::vector<std::string>& paths) {
    std::string bytes;
    for (const std::string& path : paths) {
        // The entry holds the path filled with blanks, cut after 60 characters, and the number 0.
        const DirectoryEntry entry = test::makeDirectoryEntry(path);
        bytes.append(entry.bytes.begin(), entry.bytes.end());
        bytes += "\r\n";
    }
    return bytes + "\xFF\xFF";
}

// Lines no scan writes in a directory section: the section stops before the first of them as
// damaged, so that no file can be reported in a directory that is no directory of the scan.
TEST_F(DamagedFileTest, ADirectoryLineNoScanWritesIsWhereTheDamageBegins) {
    // The path has 63 characters, three more than a directory entry holds, so its key stands for
    // it in the lines below.
    const std::string key =
        directoryKey("C:\\USR\\SHARE\\DOC\\PYTHON3\\HTML\\LIBRARY\\ASYNCIO\\STREAMS\\EXAMPLES\\");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        TrackerRead result;
        std::uint32_t count;
    };
    // The count is the number of lines before the first bad one. If that is the very first line,
    // nothing was kept and the result is Failed, not Damaged: "/etc/" in front gives Failed and 0,
    // "\ETC\" after "C:\" gives Damaged and 1. A repeated line counts as out of order, so each
    // path must be greater than the one before.
    const Case cases[] = {
        {"as a scan writes it", {"C:\\", "C:\\DOS\\", key, "D:\\"}, TrackerRead::Read, 4},
        {"a line twice", {"C:\\", "C:\\DOS\\", "C:\\DOS\\", "C:\\UTIL\\"}, TrackerRead::Damaged, 2},
        {"the first line twice", {"C:\\", "C:\\"}, TrackerRead::Damaged, 1},
        {"out of order", {"C:\\", "C:\\UTIL\\", "C:\\DOS\\"}, TrackerRead::Damaged, 2},
        {"a key out of order", {"C:\\", key, "C:\\DOS\\"}, TrackerRead::Damaged, 2},
        {"/etc/", {"/etc/", "C:\\"}, TrackerRead::Failed, 0},
        {"C:\\..\\..\\ETC\\", {"C:\\", "C:\\..\\..\\ETC\\"}, TrackerRead::Damaged, 1},
        {"..\\..\\ETC\\", {"..\\..\\ETC\\", "C:\\"}, TrackerRead::Failed, 0},
        {"\\ETC\\", {"C:\\", "\\ETC\\"}, TrackerRead::Damaged, 1},
        {"a lower-case name", {"C:\\", "C:\\etc\\"}, TrackerRead::Damaged, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program->messages.clearPendingMessage();
        Outcome outcome = read(directorySection(c.paths));
        EXPECT_EQ(outcome.directories, c.result);
        EXPECT_EQ(outcome.directoryCount, c.count);
        EXPECT_EQ(program->messages.messagePending(), c.result != TrackerRead::Read);
    }
}

// No scan writes more directories than a file entry can name: a directory section is read up
// to its 65,535th line, and one longer is damaged there, however long it is.
TEST_F(DamagedFileTest, ADirectorySectionStopsAtItsLineAfterThe65535th) {
    std::vector<std::string> paths;
    // Numbers 0 to 65535 make 65,536 lines, one more than a 16-bit position counted from 1 can
    // name. Five digits keep them in order, so that the length alone is at fault.
    for (int d = 0; d < 65536; ++d) {
        char path[16];
        std::snprintf(path, sizeof path, "C:\\D%05d\\", d);
        paths.push_back(path);
    }
    Outcome longest = read(directorySection(paths));
    EXPECT_EQ(longest.directories, TrackerRead::Damaged);
    EXPECT_EQ(longest.directoryCount, 65535u);
    EXPECT_EQ(message(), padded(damagedFileMessage));
    // Without its last line the section has exactly 65,535 and is read whole; the file pass then
    // finds no file and still succeeds.
    paths.pop_back();
    program->messages.clearPendingMessage();
    Outcome whole = read(directorySection(paths));
    EXPECT_EQ(whole.directories, TrackerRead::Read);
    EXPECT_EQ(whole.directoryCount, 65535u);
    EXPECT_EQ(whole.files, TrackerRead::Read);
}

TEST_F(TrackerFileTest, AFileThatCannotBeOpenedIsTheInputMessage) {
    TrackerDirectories section =
        readTrackerDirectories(trackerFileContext(*program), "C:\\SNT\\NONE.SNT", directories);
    EXPECT_EQ(section.result, TrackerRead::Failed);
    // Here nothing was opened, so there is no handle to close, unlike a file that opens but cannot
    // be read.
    EXPECT_EQ(section.handle, 0);
    EXPECT_EQ(message(), padded(" Error: Dos Could not Open Input File."));
}

// Runs in a child process: DOS has memory for the tables but not for the 32,000-byte buffer.
void writeWithoutBufferMemory(Program& program, const test::TempTree& tree) {
    // Presses Enter at the notice, which would otherwise wait for a key, and keeps the screens
    // shown.
    test::WatchingUser user(program.bios, {test::key::enter});
    const std::string shown = tree.path("shown");
    // The process ends inside the write below, so an exit action is what carries the screens out,
    // through a file that the parent can read. The user is still alive then, because exiting does
    // not unwind this function. Each screen opens the file anew, so it ends up holding the last
    // one.
    program.dos.addExitAction([&user, shown] {
        for (const std::string& screen : user.screens)
            std::ofstream(shown) << screen;
    });
    RecordTable directories{80, 10}, files{24, 18};
    program.recordTables.createTable(directories);
    program.recordTables.createTable(files);
    writeTrackerFile(trackerFileContext(program), "C:\\SNT\\D930504A.SNT", directories, files);
}

TEST(TrackerFileBuffer, RefusedBufferShowsItsNoticeAndEndsWithCodeZero) {
    test::TempTree tree;
    tree.makeDirectory("SNT");
    std::unique_ptr<Program> program = test::makeProgram(tree, "", {"SNT_MEMORY=20"});
    // The function has no exit of its own: if the write came back, the child would not end with a
    // code and the test would fail.
    EXPECT_EXIT(writeWithoutBufferMemory(*program, tree), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(tree.readFile("shown").find("No memory for the tracker file buffer"),
              std::string::npos);
    EXPECT_FALSE(tree.exists("SNT/D930504A.SNT"));
}

TEST(TrackerName, IsTheDayOfTheSystemDateAndTheTrackerDirectoryJoinsWithBackslashes) {
    test::TempTree tree;
    struct Day {
        const char* clock;
        const char* name;
    };
    // The name is a D and two digits each for year, month and day, so 2005-01-09 gives D050109.
    // The flag adds an A after it.
    for (Day day : {Day{"1993-05-04 10:30", "D930504"}, Day{"2005-01-09 00:00", "D050109"}}) {
        MachineSettingsResult settings = readMachineSettings(
            {"SNT_DRIVES=C=" + tree.root(), std::string("SNT_CLOCK=") + day.clock}, tree.root());
        Dos dos(std::move(settings.settings));
        EXPECT_EQ(makeTrackerName(dos, false), day.name);
        EXPECT_EQ(makeTrackerName(dos, true), std::string(day.name) + "A");
    }
    // A backslash is added only where one is missing, and an empty second part adds nothing.
    EXPECT_EQ(trackerDirectory("C:\\SNT", "PC1"), "C:\\SNT\\PC1\\");
    EXPECT_EQ(trackerDirectory("C:\\SNT\\", ""), "C:\\SNT\\");
    // The name ends at its NUL, whatever follows. The length 8 is given because a view made from
    // the literal alone would itself stop at the NUL and leave nothing to test.
    EXPECT_EQ(trackerDirectory("C:\\", std::string_view("PC1\0junk", 8)), "C:\\PC1\\");
    EXPECT_EQ(trackerDirectory("C:\\SNT\\", "PC1\\"), "C:\\SNT\\PC1\\");
}

} // namespace
} // namespace snt
