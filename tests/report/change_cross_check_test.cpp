// The report checked against a peer on the same change: a generated tree is scanned into a
// tracker file, then files are deleted, added, touched and resized and a directory removed;
// the report's three lists must equal what find | sort | comm says of the two states.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/change_comparison.h"
#include "report/report_file.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "tracker/drive_scan.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace snt {
namespace {

using Paths = std::set<std::string>;

// DOS times hold even seconds only, so an even base and even steps from it pass through the
// tracker file without rounding.
constexpr std::int64_t baseTime = 1'577'880'000; // 2020-01-01, an even second

// Full paths such as C:\TOP0\F1.TXT. As sets they compare without regard to the order in which the
// report or the peer lists them.
struct Lists {
    Paths modified, added, missing;
};

// Drive C holds the tree that is changed and listed; drive D takes the tracker file and the
// report, so that writing them does not alter what find sees. The peer's own files go to the root
// above both.
class ChangeCrossCheck : public ::testing::Test {
protected:
    ChangeCrossCheck() {
        tree.makeDirectory("C");
        tree.makeDirectory("D");
    }

    std::unique_ptr<Program> makeProgram() {
        MachineSettingsResult settings = readMachineSettings(
            {"SNT_DRIVES=C=" + tree.path("C") + ";D=" + tree.path("D") + ":network"}, tree.root());
        EXPECT_EQ(settings.error, "");
        auto program = std::make_unique<Program>(std::move(settings.settings));
        program->flags.quietMode = 1;
        ConfigurationOptions& options = program->configuration.options;
        options.pageLength = 59;
        options.reportModified = options.reportNew = options.reportMissing = 1;
        return program;
    }

    // The time is set after the content, since writing would move it again.
    void writeFile(const std::string& relative, const std::string& content, std::int64_t time) {
        tree.writeFile("C/" + relative, content);
        tree.setModified("C/" + relative, time);
    }

    // Every file of the tree: path, size and modification time, one line each, sorted bytewise.
    void listState(const std::string& name) {
        // Both states must be listed in the same format and byte order, or comm would see
        // differences that are not there. The tab sorts below every character used in these names,
        // so cutting the lines down to their paths later leaves them sorted.
        std::string command = "cd '" + tree.path("C") +
                              "' && find . -type f -printf '%P\\t%s\\t%T@\\n' | LC_ALL=C sort > '" +
                              tree.path(name) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    Paths peerLines(const std::string& command) {
        // std::system runs sh, which need not know the <( ) of these commands, so they go through
        // bash. The command ends up inside double quotes and must not contain any itself.
        std::string output = tree.path("peer.out");
        std::string full = "cd '" + tree.root() + "' && " + command + " > '" + output + "'";
        EXPECT_EQ(std::system(("bash -c \"" + full + "\"").c_str()), 0) << command;
        Paths paths;
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);) {
            std::replace(line.begin(), line.end(), '/', '\\');
            paths.insert("C:\\" + line);
        }
        return paths;
    }

    // What the peer says changed between before.txt and after.txt.
    Lists peer() {
        Lists lists;
        const std::string names = "<(cut -f1 before.txt) <(cut -f1 after.txt)";
        lists.missing = peerLines("LC_ALL=C comm -23 " + names);
        lists.added = peerLines("LC_ALL=C comm -13 " + names);
        // The inner comm keeps lines of before.txt with no identical line in after.txt, which are
        // files changed or gone; the outer one keeps those whose path still exists. F1.TXT growing
        // from 1 byte to 6 has a different line but the same path, so it counts as modified.
        lists.modified = peerLines("LC_ALL=C comm -12 <(LC_ALL=C comm -23 before.txt after.txt | "
                                   "cut -f1) <(cut -f1 after.txt)");
        return lists;
    }

    static Lists reportLists(const std::string& report) {
        Lists lists;
        // Stays null until the first heading, so nothing above the lists is collected; after that,
        // lines go to the list whose heading came last.
        Paths* section = nullptr;
        std::istringstream in(report);
        for (std::string line; std::getline(in, line);) {
            if (line.find("> Modified Files <") != std::string::npos) section = &lists.modified;
            if (line.find("> New Files <") != std::string::npos) section = &lists.added;
            if (line.find("> Missing Files <") != std::string::npos) section = &lists.missing;
            // A file line starts with 13 blanks, then has the name in 12 columns and the path from
            // column 28 on. The length check comes first so that the substr calls below stay
            // within the line; compare gives nonzero, and so skips the line, when the blanks are
            // not there.
            if (section == nullptr || line.size() < 29 || line.compare(0, 13, std::string(13, ' ')))
                continue;
            if (line[13] == ' ') continue;
            std::string name = line.substr(13, 12);
            name.erase(name.find_last_not_of(' ') + 1);
            std::string path = line.substr(28);
            path.erase(path.find_last_not_of(" \r") + 1);
            section->insert(path + name);
        }
        return lists;
    }

    test::TempTree tree;
};

TEST_F(ChangeCrossCheck, TheReportListsEqualFindSortComm) {
    // A fixed seed repeats the same sequence of random numbers on each run, so a failure can be
    // run again.
    std::mt19937 random(15);
    // 3 x 4 + 3 directories of 60 files each, their names taken from 100, so that most names
    // stand in several directories.
    std::vector<std::string> directories;
    for (int top = 0; top < 3; ++top) {
        std::string name = "TOP" + std::to_string(top);
        tree.makeDirectory("C/" + name);
        directories.push_back(name);
        for (int sub = 0; sub < 4; ++sub) {
            tree.makeDirectory("C/" + name + "/SUB" + std::to_string(sub));
            directories.push_back(name + "/SUB" + std::to_string(sub));
        }
    }
    auto poolName = [](int i) { return "F" + std::to_string(i) + (i % 3 ? ".TXT" : ".EXE"); };
    std::vector<std::string> files;
    for (const std::string& directory : directories) {
        // Shuffling all 100 numbers and taking the first 60 gives each directory distinct names.
        // The content is 0 to 6 bytes long, so some files are empty.
        std::vector<int> pool(100);
        for (int i = 0; i < 100; ++i)
            pool[i] = i;
        std::shuffle(pool.begin(), pool.end(), random);
        for (int i = 0; i < 60; ++i) {
            files.push_back(directory + "/" + poolName(pool[i]));
            writeFile(files.back(), std::string(pool[i] % 7, 'x'), baseTime);
        }
    }

    {
        // The first program lives only in this block: the older state survives in OLD.SNT alone,
        // and the second program starts with nothing of this scan in its tables.
        std::unique_ptr<Program> program = makeProgram();
        StopSignal stop(program->bios);
        ASSERT_EQ(scanDrives(scanContext(*program, stop)), ScanResult::Completed);
        finishScan(program->scan, program->screen, program->flags.quietMode != 0);
        ASSERT_TRUE(writeTrackerFile(trackerFileContext(*program), "D:\\OLD.SNT",
                                     program->scan.directoryTable, program->scan.fileTable));
        program->recordTables.freeTable(program->scan.directoryTable);
        program->recordTables.freeTable(program->scan.fileTable);
    }
    listState("before.txt");

    // 200 each of deletes, touches and resizes, disjoint; 200 new files under names that stand
    // in other directories; one directory gone with what it holds, one new.
    std::shuffle(files.begin(), files.end(), random);
    // The loops share this index, which keeps the groups apart: files 0 to 199 are deleted, 200 to
    // 399 touched, 400 to 599 resized, and the other 300 left alone here.
    std::size_t next = 0;
    for (int i = 0; i < 200; ++i)
        tree.remove("C/" + files[next++]);
    for (int i = 0; i < 200; ++i)
        tree.setModified("C/" + files[next++], baseTime + 2 * (1 + i % 5));
    // The stream is a temporary, closed at the end of its statement, so the time can be put back
    // afterwards; size is then the only difference.
    for (int i = 0; i < 200; ++i) {
        const std::string& file = files[next++];
        std::ofstream(tree.path("C/" + file), std::ios::app) << "grown";
        tree.setModified("C/" + file, baseTime);
    }
    // files still lists the deleted ones, so none of them is brought back and taken for modified.
    // Each directory has 40 names left over, 600 in all, so 200 can be found.
    for (int added = 0; added < 200;) {
        std::string file =
            directories[random() % directories.size()] + "/" + poolName(random() % 100);
        if (std::find(files.begin(), files.end(), file) != files.end() || tree.exists("C/" + file))
            continue; // a name that never stood there
        writeFile(file, "new", baseTime + 4);
        ++added;
    }
    ASSERT_EQ(std::system(("rm -r '" + tree.path("C/TOP1/SUB2") + "'").c_str()), 0);
    tree.makeDirectory("C/TOP2/NEWDIR");
    for (int i = 0; i < 10; ++i)
        writeFile("TOP2/NEWDIR/" + poolName(i), "n", baseTime);
    listState("after.txt");

    std::unique_ptr<Program> program = makeProgram();
    test::ScriptedKeyboard keys(program->bios);
    StopSignal stop(program->bios);
    ASSERT_EQ(scanDrives(scanContext(*program, stop)), ScanResult::Completed);
    finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    ChangeComparison& comparison = program->report.comparison;
    // The table must exist before the directories are read into it. The read leaves the file open
    // for the report to go through its file section, which begins after read.count directories, so
    // the handle is closed only after writeReport.
    program->recordTables.createTable(comparison.trackerDirectories);
    TrackerDirectories read = readTrackerDirectories(trackerFileContext(*program), "D:\\OLD.SNT",
                                                     comparison.trackerDirectories);
    ASSERT_EQ(read.result, TrackerRead::Read);
    comparison.trackerHandle = read.handle;
    comparison.fileSectionOffset = fileSectionOffset(read.count);
    comparison.directories = &program->scan.directoryTable;
    comparison.files = &program->scan.fileTable;
    ReportRequest request{"D:\\CHANGES.RPT", {"OLD.SNT", "20/01/01", "12:00"}, {}, "PC1"};
    ASSERT_TRUE(writeReport(reportContext(*program, stop), request));
    program->dos.closeFile(read.handle);
    EXPECT_FALSE(program->messages.messagePending());

    Lists report = reportLists(tree.readFile("D/CHANGES.RPT"));
    Lists expected = peer();
    // Keeps the comparison from passing on empty or tiny lists. TOP1/SUB2 took at most 60 of the
    // 400 changed files with it, so at least 340 remain modified.
    EXPECT_GE(expected.modified.size(), 300u);
    EXPECT_GE(expected.added.size(), 180u);
    EXPECT_GE(expected.missing.size(), 200u);
    EXPECT_EQ(report.modified, expected.modified);
    EXPECT_EQ(report.added, expected.added);
    EXPECT_EQ(report.missing, expected.missing);
}

} // namespace
} // namespace snt
