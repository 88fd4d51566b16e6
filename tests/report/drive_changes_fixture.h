#pragma once
// A PC for Determine Drive Changes: drive C: is the PC's disk that is scanned, drive D: (left out
// of every scan) holds the configuration, the tracker files in D:\SNT\PC1\ and the reports in
// D:\RPT\. The clock stands at 4 May 1993, 09:05; no viewer is configured and LPT1 goes to a file.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "report/report_fixture.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "support/temp_tree.h"

namespace snt::test {

// Made before the program, whose drives must be there when it starts.
struct DriveChangesTree {
    DriveChangesTree() {
        tree.makeDirectory("pc");
        tree.makeDirectory("store");
        tree.makeDirectory("store/SNT");
        tree.makeDirectory("store/SNT/PC1");
        tree.makeDirectory("store/RPT");
        tree.writeFile("store/SNT.CFG", configurationFile({"D:\\SNT\\", "D:\\RPT\\", "PC1", "", "",
                                                           "D", "Y", "59", "Y", "Y", "Y", "Y"}));
    }
    TempTree tree;
};

inline std::vector<std::string> driveChangesEnvironment(const TempTree& tree,
                                                        std::vector<std::string> more) {
    more.push_back("SNT_DRIVES=C=" + tree.path("pc") + ";D=" + tree.path("store"));
    more.push_back("SNT_CLOCK=1993-05-04 09:05");
    more.push_back("SNT_LPT1=" + tree.path("lpt1.out"));
    return more;
}

// The watched keys of a test, and one Escape more that is waiting, unread, when the program
// first looks at the keyboard without waiting after the `afterKeys`-th key was read: what a user
// does who presses Escape while the work runs.
class KeysWithEscape final : public KeySource {
public:
    explicit KeysWithEscape(WatchedKeys& keys) : keys_(keys) {}
    void escapeAfter(std::size_t afterKeys) { escapeAfter_ = afterKeys; }
    bool collect(Keyboard& keyboard, bool wait) override {
        if (!wait && keyboard.empty() && escapeAfter_ != 0 && keys_.waits.size() >= escapeAfter_) {
            escapeAfter_ = 0;
            keyboard.push(DecodedKey{key::escape, 0});
            ++escapesGiven;
            return true;
        }
        return keys_.collect(keyboard, wait);
    }
    int escapesGiven = 0;

private:
    WatchedKeys& keys_;
    std::size_t escapeAfter_ = 0;
};

// Descriptors this process has open, but for directories: the DOS layer keeps the directories
// of the last path it resolved open, as a cache, and they change with every path it is given.
inline int openDescriptors() {
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            struct stat st {};
            if (::fstatat(::dirfd(fds), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
            ++count;
        }
        ::closedir(fds);
    }
    return count;
}

class DriveChangesTest : public ::testing::Test, protected DriveChangesTree {
protected:
    explicit DriveChangesTest(std::vector<std::string> environment = {})
        : program(tree, driveChangesEnvironment(tree, std::move(environment)), "store") {
        loadConfiguration(configurationLoadContext(*program));
        program->screen.showScreen(Screen::ColourBackground, {.noWait = true});
        descriptorsBefore_ = openDescriptors();
    }

    // A tracker file of the PC, dated as the list shows it.
    void writeTracker(const std::string& name, const TestSnapshot& snapshot,
                      std::int64_t modified = 0) {
        const std::string path = "store/SNT/PC1/" + name;
        tree.writeFile(path, trackerFileBytes(snapshot));
        if (modified != 0) tree.setModified(path, modified);
    }

    // The first wait whose screen shows `text`, or -1.
    int waitShowing(const std::string& text, std::size_t from = 0) const {
        const std::vector<KeyWait>& waits = program.keys->waits;
        for (std::size_t i = from; i < waits.size(); ++i)
            if (waits[i].screen.find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    bool shown(const std::string& text) const { return waitShowing(text) >= 0; }

    // Every table of the command freed, every file it opened closed, every window down but the
    // background.
    void expectAllGivenBack() {
        Program& p = *program;
        EXPECT_FALSE(p.report.comparison.trackerDirectories.exists());
        EXPECT_FALSE(p.scan.directoryTable.exists());
        EXPECT_FALSE(p.scan.fileTable.exists());
        EXPECT_FALSE(p.trackerLists.changes.exists());
        EXPECT_FALSE(p.trackerLists.second.exists());
        EXPECT_EQ(openDescriptors(), descriptorsBefore_);
        EXPECT_EQ(p.screen.windowsInDisplayList(), 1u);
        EXPECT_EQ(p.screen.savedAreas(), 1u);
    }

    // From now on Escape waits unread at the first look after the `afterKeys`-th key.
    void escapeAfterKeys(std::size_t afterKeys) {
        escapeKeys_.escapeAfter(afterKeys);
        program->bios.useKeySource(escapeKeys_);
    }

    ConfiguredProgram program;
    KeysWithEscape escapeKeys_{*program.keys};

private:
    int descriptorsBefore_ = 0;
};

} // namespace snt::test
