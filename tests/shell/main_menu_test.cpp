#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "shell/help_pages.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

namespace keys {
// BIOS key words: the scan code in the high byte, the character in the low byte. 0x1C0D is scan
// code 0x1C with carriage return 0x0D; 0x5000 has no character.
constexpr std::uint16_t enter = 0x1C0D, escape = 0x011B, down = 0x5000, ctrlUnderscore = 0x0C1F;
} // namespace keys
// The high byte is the same for all characters, so tests using this rely on the low byte:
// typed('x') gives 0x1E78. The cast to eight bits first keeps a negative char from setting the
// high byte.
std::uint16_t typed(char c) {
    return static_cast<std::uint16_t>(0x1E00 | static_cast<std::uint8_t>(c));
}

// Hands out its keys one by one when the program waits, noting the screen's text each time.
class WatchingKeys final : public KeySource {
public:
    WatchingKeys(Bios& bios, std::initializer_list<std::uint16_t> words)
        : bios_(bios), words_(words) {}
    // A poll that does not wait adds no key, and a wait adds one only when the keyboard is empty,
    // so each recorded screen belongs to exactly one key. With the script used up and nothing
    // queued this returns false.
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && !words_.empty()) {
            screens.push_back(bios_.screen().text());
            rows0.push_back(row(0));
            rows24.push_back(row(24));
            keyboard.push(DecodedKey{words_.front(), 0});
            words_.pop_front();
        }
        return !keyboard.empty();
    }
    // Reads the character bytes straight from text memory, two bytes a cell, without the
    // attributes. Row 24 starts at byte 24 * 80 * 2 = 3840.
    std::string row(int n) {
        auto memory = bios_.textMemory();
        std::string text;
        for (int column = 0; column < 80; ++column)
            text.push_back(static_cast<char>(memory[(n * 80 + column) * 2]));
        return text;
    }
    // Filled together, one entry in each per key handed out, so the same index means the same
    // moment in all three.
    std::vector<std::string> screens, rows0, rows24;
    std::size_t remaining() const { return words_.size(); }

private:
    Bios& bios_;
    std::deque<std::uint16_t> words_;
};

class MainMenuTest : public ::testing::Test {
protected:
    MainMenuTest() : program(readMachineSettings({}, "/").settings) {}
    // The number of keys must match the waits exactly: a key left over fails here, which catches a
    // menu that ended too early.
    void run(std::initializer_list<std::uint16_t> words) {
        keys = std::make_unique<WatchingKeys>(program.bios, words);
        program.bios.useKeySource(*keys);
        runMainMenu(program);
        EXPECT_EQ(keys->remaining(), 0u);
    }
    Program program;
    std::unique_ptr<WatchingKeys> keys;
};

TEST_F(MainMenuTest, EscapeBringsTheExitQuestionAndEscapeThereLeaves) {
    run({keys::escape, keys::escape});
    ASSERT_EQ(keys->screens.size(), 2u);
    EXPECT_NE(keys->screens[0].find("X -> Exit"), std::string::npos);
    EXPECT_NE(keys->screens[0].find("A -> Advertisements"), std::string::npos);
}

TEST_F(MainMenuTest, EnterOnTheExitQuestionKeepsNAndGoesBackToTheMenu) {
    // Exit item, Enter keeps N: the menu again; then X, and y confirms.
    run({keys::enter, keys::enter, typed('x'), keys::enter, typed('y')});
    EXPECT_EQ(keys->screens.size(), 5u);
}

TEST_F(MainMenuTest, AMessagePostedByACommandShowsWithTheNextMenuOnly) {
    program.messages.postMessage(" Error! First message that is rather long indeed.");
    program.messages.postMessage(" Short one.");
    run({keys::escape, keys::enter /* N: back to the menu */, keys::escape, typed('Y')});
    // With the first menu: the second message only, nothing left of the long one.
    EXPECT_EQ(keys->rows0[0].substr(1, 78), " Short one." + std::string(67, ' '));
    // Gone once the menu was left.
    EXPECT_EQ(keys->rows0[2].find("Short one"), std::string::npos);
}

TEST_F(MainMenuTest, NoticeShowsWithTheNextMenuAndIsGoneAfterACommandIsChosen) {
    program.messages.postNotice(" Configuration File Has Been Saved.");
    run({keys::escape, keys::enter, keys::escape, typed('Y')});
    EXPECT_NE(keys->rows0[0].find("Configuration File Has Been Saved."), std::string::npos);
    EXPECT_EQ(keys->rows0[2].find("Configuration File Has Been Saved."), std::string::npos);
    EXPECT_FALSE(program.messages.noticePending());
}

TEST_F(MainMenuTest, NoMessageMeansNothingIsShownOnTheTopRow) {
    // With an empty script this object serves as a reader of row 0; it is never installed as the
    // key source.
    const std::string before = WatchingKeys(program.bios, {}).row(0);
    program.messages.showPendingMessage();
    program.messages.clearPendingMessage();
    EXPECT_EQ(WatchingKeys(program.bios, {}).row(0), before);
    EXPECT_EQ(program.screen.savedAreas(), 0u);
}

TEST_F(MainMenuTest, ALetterMovesTheHighlightToItsItemAndEnterRunsIt) {
    // h moves the highlight to the help item, Enter runs it; Escape ends the help pages.
    run({typed('h'), keys::enter, keys::escape, keys::escape, typed('Y')});
    EXPECT_EQ(program.menu.choice[34 + 2], 5);
    EXPECT_EQ(keys->screens[2].find("X -> Exit"), std::string::npos); // a help page, not the menu
}

// Every command starts with a stop signal of its own: the Escape that stopped the scan of one
// Create Tracker File (and stays in the keyboard) stops nothing in the next command.
TEST(MainMenuCommands, AnEscapeThatStoppedOneScanStopsNothingInTheNextCommand) {
    test::TempTree tree;
    test::makeDirectories(tree, "SNT/PC1");
    std::unique_ptr<Program> program = test::makeProgram(tree);
    program->configuration.record.setText(ConfigField::ScanDirectory, "C:\\SNT");
    program->configuration.record.setText(ConfigField::PcName, "PC1");
    // C and the dialog's three fields; once that scan has stopped, the same again, then the
    // list of what was scanned, the menu and the exit question.
    test::WatchingUser user(program->bios,
                            {typed('c'), keys::enter, keys::enter, keys::enter, keys::enter,
                             typed('c'), keys::enter, keys::enter, keys::enter, keys::enter,
                             keys::escape, keys::escape, typed('Y')});
    int escapes = 0;
    user.onLook = [&](Keyboard& keyboard) {
        if (program->scan.directoryTable.exists() && escapes == 0) {
            keyboard.push(DecodedKey{keys::escape, 0});
            ++escapes;
        }
    };
    runMainMenu(*program);
    EXPECT_TRUE(user.scriptUsedUp());
    EXPECT_EQ(user.unanswered, 0);
    EXPECT_EQ(escapes, 1);
    EXPECT_NE(user.screenShowing("Escape used during scan. Procedure Terminated.").size(), 0u);
    EXPECT_EQ(tree.list("SNT/PC1"), std::vector<std::string>{"D930504A.SNT"});
}

TEST_F(MainMenuTest, InfoLineShowsTheMainMenusScreenId) {
    run({keys::ctrlUnderscore, keys::ctrlUnderscore, keys::escape, typed('Y')});
    EXPECT_NE(keys->rows24[1].find("00300"), std::string::npos) << keys->rows24[1];
    // The second press takes the line away again, and row 24 must be as it was before the first.
    EXPECT_EQ(keys->rows24[2], keys->rows24[0]);
}

class HelpPagesTest : public MainMenuTest {};

TEST_F(HelpPagesTest, EscapeOnTheFirstPageEndsAndFiveKeysStepThroughAll) {
    auto memory = program.bios.textMemory();
    std::vector<std::uint8_t> before(memory.begin(), memory.end());
    keys = std::make_unique<WatchingKeys>(program.bios,
                                          std::initializer_list<std::uint16_t>{keys::escape});
    program.bios.useKeySource(*keys);
    showHelpPages(program.screen);
    EXPECT_EQ(keys->screens.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), before);

    keys = std::make_unique<WatchingKeys>(
        program.bios, std::initializer_list<std::uint16_t>{keys::enter, typed('a'), keys::down,
                                                           keys::enter, 0xFFFF});
    program.bios.useKeySource(*keys);
    showHelpPages(program.screen);
    ASSERT_EQ(keys->screens.size(), 5u);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NE(keys->screens[i], keys->screens[i - 1]) << "page " << i + 1;
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), before);

    keys = std::make_unique<WatchingKeys>(
        program.bios, std::initializer_list<std::uint16_t>{keys::enter, keys::enter});
    program.bios.useKeySource(*keys);
    showInformationPages(program.screen);
    ASSERT_EQ(keys->screens.size(), 2u);
    EXPECT_NE(keys->screens[0].find("Zuzorezud"), std::string::npos);
}

} // namespace
} // namespace snt
