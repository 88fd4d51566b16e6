#pragma once
// Both sides of a comparison described by hand: the older one written as a tracker file and
// opened as the Determine Drive Changes command leaves it, the newer one as the directory and
// file tables of a scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "report/change_comparison.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "tracker/snapshot_entries.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_entry.h"

namespace snt::test {

// Directories in path order; files in any order (they are put in FileEntry order).
struct TestSnapshot {
    std::vector<std::string> directories;
    std::vector<TestFile> files;
};

inline std::vector<FileEntry> sortedEntries(const TestSnapshot& snapshot) {
    std::vector<FileEntry> entries;
    for (const TestFile& file : snapshot.files)
        entries.push_back(makeFileEntry(file));
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
        return compareFileEntries(a.bytes.data(), b.bytes.data()) < 0;
    });
    return entries;
}

inline std::string trackerFileBytes(const TestSnapshot& snapshot) {
    std::string bytes;
    std::uint16_t number = 2;
    for (const std::string& path : snapshot.directories) {
        DirectoryEntry entry = makeDirectoryEntry(path, number++);
        bytes.append(entry.bytes.begin(), entry.bytes.end());
        bytes += "\r\n";
    }
    bytes += "\xFF\xFF";
    for (const FileEntry& entry : sortedEntries(snapshot)) {
        bytes.append(entry.bytes.begin(), entry.bytes.end());
        bytes += "\r\n";
    }
    return bytes;
}

// A program over a temporary C: whose key waits fail the test.
class ProgramTest : public ::testing::Test {
protected:
    explicit ProgramTest(std::vector<std::string> environment = {}) {
        environment.push_back("SNT_DRIVES=C=" + tree.root());
        MachineSettingsResult settings = readMachineSettings(environment, tree.root());
        program = std::make_unique<Program>(std::move(settings.settings));
        keyboard = std::make_unique<ScriptedKeyboard>(program->bios);
        stop = std::make_unique<StopSignal>(program->bios, std::chrono::nanoseconds(0));
    }

    // The keys the program reads from now on.
    void useKeys(std::initializer_list<std::uint16_t> keys) {
        keyboard.reset();
        keyboard = std::make_unique<ScriptedKeyboard>(program->bios, keys);
    }
    // Escape pressed while the work runs, and seen at the stop signal's next check point, as the
    // report's progress step sees it; the key stays in the keyboard.
    void pressEscape() {
        if (!program->bios.peekKey()) keyboard->keys().typeAhead(0x011B);
        stop->check();
    }

    TempTree tree;
    std::unique_ptr<Program> program;
    std::unique_ptr<ScriptedKeyboard> keyboard;
    // The stop signal of the work under test, as the command that runs it would own it; every
    // check point looks at the keyboard.
    std::unique_ptr<StopSignal> stop;
};

// The older side as C:\OLD.SNT, open, with its directory section in the tracker directory table;
// the newer side in the fixture's own directory and file tables.
class ComparisonTest : public ProgramTest {
protected:
    using ProgramTest::ProgramTest;

    ~ComparisonTest() override { release(); }

    ChangeComparison& comparison() { return program->report.comparison; }

    void prepare(const TestSnapshot& older, const TestSnapshot& newer) {
        prepareBytes(trackerFileBytes(older), older.directories, newer);
    }

    // The tracker file as given; its directory table holds `trackerDirectories`, and its file
    // section is taken to start after them.
    void prepareBytes(const std::string& bytes, const std::vector<std::string>& trackerDirectories,
                      const TestSnapshot& newer) {
        release();
        tree.writeFile("OLD.SNT", bytes);
        RecordTables& tables = program->recordTables;
        ChangeComparison& c = comparison();
        DosResult<std::uint16_t> opened = program->dos.openFile("C:\\OLD.SNT", open_mode::readOnly);
        ASSERT_TRUE(opened.ok());
        c.trackerHandle = opened.value;
        trackerOpen_ = true;
        c.fileSectionOffset =
            static_cast<std::uint32_t>(trackerDirectories.size() * directoryLineSize + 2);
        tables.createTable(c.trackerDirectories);
        std::uint16_t number = 2;
        for (const std::string& path : trackerDirectories)
            tables.appendRecord(c.trackerDirectories, makeDirectoryEntry(path, number++).bytes);
        tables.createTable(directoryTable);
        tables.createTable(fileTable);
        number = 2;
        for (const std::string& path : newer.directories)
            tables.appendRecord(directoryTable, makeDirectoryEntry(path, number++).bytes);
        for (const FileEntry& entry : sortedEntries(newer))
            tables.appendRecord(fileTable, entry.bytes);
        c.directories = &directoryTable;
        c.files = &fileTable;
    }

    void release() {
        RecordTables& tables = program->recordTables;
        ChangeComparison& c = comparison();
        if (trackerOpen_) program->dos.closeFile(c.trackerHandle);
        trackerOpen_ = false;
        for (RecordTable* table : {&c.trackerDirectories, &directoryTable, &fileTable})
            if (table->exists()) tables.freeTable(*table);
    }

    RecordTable directoryTable{directoryEntrySize, 10};
    RecordTable fileTable{fileEntrySize, 18};

private:
    bool trackerOpen_ = false;
};

// The path of a directory entry up to its first space.
inline std::string pathOf(const DirectoryEntry& directory) {
    std::string_view path = directory.path();
    return std::string(path.substr(0, path.find(' ')));
}
inline std::string nameOf(const FileEntry& entry) {
    std::string_view name = entry.name();
    return std::string(name.substr(0, name.find(' ')));
}

} // namespace snt::test
