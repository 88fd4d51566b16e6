#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/command_contexts.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "tracker/erase_command.h"
#include "tracker/tracker_list_fixture.h"

namespace snt {
namespace {

using test::localTime;
namespace key = test::list_key;

class EraseCommandTest : public test::TrackerListTest {
protected:
    // D930101.SNT to D9301nn.SNT, one a day.
    void januaryFiles(int count) {
        for (int day = 1; day <= count; ++day)
            trackerFile(name(day), localTime(1993, 1, day, 12, 0), 84);
    }
    static std::string name(int day) {
        char text[16];
        std::snprintf(text, sizeof text, "D9301%02d.SNT", day);
        return text;
    }
    void run(std::initializer_list<std::uint16_t> words) {
        before = program->bios.screen().text();
        watcher->add(words);
        eraseTrackerFiles(eraseContext(*program));
        EXPECT_EQ(watcher->remaining(), 0u);
    }
    const test::ListWait& wait(std::size_t n) const { return watcher->waits.at(n); }

    std::string before;
};

// Twelve files, the newest first: a page down shows D930109 to D930101, two rows down is
// D930107, which E and y erase; the list comes back on the same page with the same row
// highlighted, now reading *Deleted*.
TEST_F(EraseCommandTest, AnErasedLineReadsDeletedOnTheSamePageAndRow) {
    januaryFiles(12);
    run({key::pageDown, key::down, key::down, key::eUpper, key::y, key::x, key::escape});
    ASSERT_EQ(watcher->waits.size(), 7u);
    // Page down leaves the highlight on the first row of a page starting at the fourth file.
    EXPECT_EQ(wait(1).rows[0].substr(2, 11), "D930109.SNT");
    EXPECT_EQ(wait(3).highlighted, 2);
    EXPECT_EQ(wait(3).rows[2].substr(2, 11), "D930107.SNT");
    // The question names the file.
    EXPECT_NE(wait(4).screen.find("D930107.SNT"), std::string::npos);
    EXPECT_FALSE(trackerExists("D930107.SNT"));
    // After the erase, and after a key that does nothing here (x): same page, same row.
    for (std::size_t n : {5u, 6u}) {
        EXPECT_EQ(wait(n).rows[0].substr(2, 11), "D930109.SNT") << n;
        EXPECT_EQ(wait(n).highlighted, 2) << n;
        EXPECT_EQ(wait(n).rows[2].substr(0, 17), "  *Deleted*      ") << n;
        // The rest of the line is unchanged.
        EXPECT_EQ(wait(n).rows[2].substr(18, 8), "93/01/07") << n;
    }
    EXPECT_EQ(program->bios.screen().text(), before);
    EXPECT_FALSE(program->trackerLists.erase.exists());
    EXPECT_FALSE(program->messages.messagePending());
}

// E on a *Deleted* line asks nothing; e (lower case) then N keeps the file; Escape ends with
// nothing more deleted.
TEST_F(EraseCommandTest, EOnADeletedLineDoesNothingAndNKeepsTheFile) {
    januaryFiles(3);
    run({key::eLower, key::y, key::eUpper, key::down, key::eUpper, key::n, key::escape});
    ASSERT_EQ(watcher->waits.size(), 7u);
    EXPECT_FALSE(trackerExists("D930103.SNT"));
    // The second E on the deleted line: no question, the list waits again at once.
    EXPECT_EQ(wait(3).screen.find("(Y/N)"), std::string::npos);
    EXPECT_EQ(wait(3).highlighted, 0);
    EXPECT_NE(wait(5).screen.find("D930102.SNT"), std::string::npos);
    EXPECT_TRUE(trackerExists("D930102.SNT"));
    EXPECT_TRUE(trackerExists("D930101.SNT"));
}

TEST_F(EraseCommandTest, EscapeOrTheEqualsKeyEndsWithoutDeleting) {
    januaryFiles(2);
    run({key::down, key::escape});
    watcher->waits.clear();
    run({key::equals});
    EXPECT_TRUE(trackerExists("D930101.SNT"));
    EXPECT_TRUE(trackerExists("D930102.SNT"));
    EXPECT_EQ(program->bios.screen().text(), before);
    EXPECT_EQ(program->screen.savedAreas(), 0u);
}

// A read-only file cannot be deleted: the command ends with its message, and files erased
// before stay erased. The message shows with the next main menu.
TEST_F(EraseCommandTest, AFileThatCannotBeDeletedEndsTheCommandWithItsMessage) {
    januaryFiles(3);
    tree.makeReadOnly("SNT/PC1/D930102.SNT");
    // Main menu: e then Enter runs Erase; erase D930103, then D930102 (refused); the menu again
    // shows the message; Escape and Y leave.
    watcher->add({key::eLower, key::enter, key::eUpper, key::y, key::down, key::eUpper, key::y,
                  key::escape, key::y});
    runMainMenu(*program);
    EXPECT_EQ(watcher->remaining(), 0u);
    EXPECT_FALSE(trackerExists("D930103.SNT"));
    EXPECT_TRUE(trackerExists("D930102.SNT"));
    ASSERT_EQ(watcher->waits.size(), 9u);
    EXPECT_NE(watcher->waits[7].screen.find("X -> Exit"), std::string::npos);
    EXPECT_NE(watcher->waits[7].screen.find(" Error! Dos Reported an Error Deleting File."),
              std::string::npos);
    EXPECT_FALSE(program->trackerLists.erase.exists());
}

// An empty directory lists the no-files line, which names no file: E asks nothing there and
// the list waits again, without an error.
TEST_F(EraseCommandTest, EOnTheNoFilesLineDoesNothing) {
    run({key::eUpper, key::eLower, key::escape});
    ASSERT_EQ(watcher->waits.size(), 3u);
    for (std::size_t n : {0u, 1u, 2u}) {
        EXPECT_EQ(wait(n).rows[0].substr(0, 34), "====> No Tracker Files Found <====") << n;
        EXPECT_EQ(wait(n).screen.find("(Y/N)"), std::string::npos) << n;
    }
    EXPECT_FALSE(program->messages.messagePending());
    EXPECT_FALSE(program->trackerLists.noFiles);
}

// The Determine Drive Changes dialog's two fields receive the configuration when they are there.
TEST_F(EraseCommandTest, TheChangesDialogFieldsTakeTheConfiguration) {
    std::array<std::uint8_t, 38 + 2> scanField{};
    std::array<std::uint8_t, 8 + 2> pcField{};
    scanField.fill('Q');
    pcField.fill('Q');
    program->variables.bind(BoundVariable::ChangesScanDirectory, scanField);
    program->variables.bind(BoundVariable::ChangesPcName, pcField);
    januaryFiles(1);
    run({key::escape});
    EXPECT_EQ(std::string(scanField.begin(), scanField.begin() + 38),
              "C:\\SNT" + std::string(32, ' '));
    EXPECT_EQ(std::string(pcField.begin(), pcField.begin() + 8), "PC1     ");
    EXPECT_EQ(wait(0).rows[0].substr(2, 11), "D930101.SNT");
}

} // namespace
} // namespace snt
