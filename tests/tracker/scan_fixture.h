#pragma once
// A whole program over a temporary tree mapped as C:, with keys from a script, and the snapshot
// records made from plain values.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "tracker/snapshot_entries.h"
#include "tracker/tracker_entry.h"

namespace snt::test {

// A user who reads the screen each time the program waits for a key, then presses the next key
// of the script; with the script used up, each wait is answered with Escape and counted.
class WatchingUser final : public KeySource {
public:
    WatchingUser(Bios& bios, std::vector<std::uint16_t> script) : bios_(bios), script_(script) {
        bios.useKeySource(*this);
        bios.onKeyStarved([this](const TextScreen&) -> std::uint16_t {
            ++unanswered;
            return key::escape;
        });
    }
    bool collect(Keyboard& keyboard, bool wait) override {
        if (!wait && onLook) onLook(keyboard);
        if (wait && keyboard.empty() && next_ < script_.size()) {
            screens.push_back(bios_.screen().text());
            keyboard.push(DecodedKey{script_[next_++], 0});
        }
        return !keyboard.empty();
    }
    bool scriptUsedUp() const { return next_ == script_.size(); }
    // The screen of the wait at which `needle` first shows, or "".
    std::string screenShowing(const std::string& needle) const {
        for (const std::string& screen : screens)
            if (screen.find(needle) != std::string::npos) return screen;
        return "";
    }

    std::vector<std::string> screens;
    int unanswered = 0;
    // Called whenever the program looks at the keyboard without waiting (the scan's Escape
    // check): for keys typed while the program works.
    std::function<void(Keyboard&)> onLook;

private:
    Bios& bios_;
    std::vector<std::uint16_t> script_;
    std::size_t next_ = 0;
};

// Drives as SNT_DRIVES gives them; C: is the tree unless `drives` maps it.
inline std::unique_ptr<Program> makeProgram(const TempTree& tree, const std::string& drives = "",
                                            std::vector<std::string> environment = {}) {
    environment.push_back("SNT_DRIVES=" + (drives.empty() ? "C=" + tree.root() : drives));
    environment.push_back("SNT_CLOCK=1993-05-04 10:30");
    MachineSettingsResult settings = readMachineSettings(environment, tree.root());
    EXPECT_EQ(settings.error, "");
    return std::make_unique<Program>(std::move(settings.settings));
}

// Every directory of a relative path, from the top ("A/B" makes A, then A/B).
inline void makeDirectories(const TempTree& tree, const std::string& relative) {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1))
        if (!tree.exists(relative.substr(0, slash))) tree.makeDirectory(relative.substr(0, slash));
    tree.makeDirectory(relative);
}

// 65,792 directories, more than a scan can record: 256 at the top, each with 256 below it.
inline void makeTooManyDirectories(const TempTree& tree) {
    char name[32];
    for (int top = 0; top < 256; ++top) {
        std::snprintf(name, sizeof name, "T%03d", top);
        tree.makeDirectory(name);
        for (int sub = 0; sub < 256; ++sub) {
            std::snprintf(name, sizeof name, "T%03d/S%03d", top, sub);
            tree.makeDirectory(name);
        }
    }
}

inline std::vector<std::uint8_t> directoryRecord(const std::string& path,
                                                 std::uint16_t number = 0x2020) {
    const DirectoryEntry entry = makeDirectoryEntry(path, number);
    return {entry.bytes.begin(), entry.bytes.end()};
}

inline std::vector<std::uint8_t> fileRecord(const std::string& name, std::uint16_t position,
                                            std::uint32_t size = 0, std::uint16_t date = 0x1AA4,
                                            std::uint16_t time = 0x5000,
                                            std::uint8_t attribute = 0x20) {
    const FileEntry entry = makeFileEntry({name, position, attribute, time, date, size});
    return {entry.bytes.begin(), entry.bytes.end()};
}

// Every record of a table, first to last; the cursor ends on the first record.
inline std::vector<std::vector<std::uint8_t>> recordsOf(Program& program, RecordTable& table) {
    std::vector<std::vector<std::uint8_t>> records;
    program.recordTables.seekRecord(table, 1);
    for (std::span<std::uint8_t> record = program.recordTables.nextRecord(table); !record.empty();
         record = program.recordTables.nextRecord(table))
        records.emplace_back(record.begin(), record.end());
    program.recordTables.seekRecord(table, 1);
    return records;
}

inline std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A table's paths (the first 60 bytes of each record, trailing spaces dropped).
inline std::vector<std::string> pathsOf(Program& program, RecordTable& table) {
    std::vector<std::string> paths;
    for (const std::vector<std::uint8_t>& record : recordsOf(program, table)) {
        std::string path(record.begin(), record.begin() + directory_entry::pathSize);
        paths.push_back(path.substr(0, path.find_last_not_of(' ') + 1));
    }
    return paths;
}

} // namespace snt::test
