/*
 * Checks what happens when a DOS call meets a device error: the message text, the window offering
 * Retry and Cancel, and the result the interrupted call returns. The fixture maps drive A: to a
 * directory that does not exist yet, which makes the drive not ready. Each later test then starts
 * a file operation on A: and lets scripted keys, a key source that supplies the disk, or no
 * keyboard at all decide the answer.
 */
#include <gtest/gtest.h>

#include "shell/critical_error_handler.h"
#include "shell/program.h"
#include "support/dos_fixture.h"
#include "support/scripted_keyboard.h"

namespace snt {
namespace {

TEST(CriticalErrorLine, NamesTheDriveAfterTextsThatEndWithDrive) {
    struct Case {
        std::uint8_t code, drive;
        std::string line;
    };
    // Drive numbers count from 0 for A:. The texts for codes 3 and 9 do not end with the word
    // Drive and so take no letter, and 0x1A has no text of its own and shows its code in
    // hexadecimal.
    const Case cases[] = {
        {0, 0, "Write Protected Disk. Drive A:"},    {2, 1, "Not Ready (Is Door Open?) Drive B:"},
        {3, 0, "DOS Indicated Bad Command Entered"}, {9, 0, "No Paper In Printer"},
        {12, 2, "General Error Drive C:"},           {0x1A, 3, "Device Error 1Ah on Drive D:"},
    };
    for (const Case& c : cases) {
        std::string line = criticalErrorLine(c.code, c.drive);
        // Lines are filled with spaces to a fixed 45 characters, so the fill is cut off before the
        // comparison.
        EXPECT_EQ(line.size(), 45u);
        EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), c.line) << int{c.code};
    }
}

class CriticalErrorTest : public ::testing::Test {
protected:
    CriticalErrorTest()
        : program(readMachineSettings(
                      {"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("floppy") + ":removable"},
                      tree.root())
                      .settings),
          keyboard(program.bios) {
        // Installed before any operation on A:, since this handler is what turns the drive error
        // into the window.
        installCriticalErrorHandler(program);
    }
    // The order matters: the program's settings use the tree's paths, and the keyboard attaches to
    // the program's bios.
    test::TempTree tree;
    Program program;
    test::ScriptedKeyboard keyboard;
};

TEST_F(CriticalErrorTest, RetryAfterTheDoorIsClosedContinuesTheOperation) {
    // The window's choice starts on Retry; the floppy goes in before Enter.
    class InsertsTheDisk final : public KeySource {
    public:
        explicit InsertsTheDisk(test::TempTree& tree) : tree_(tree) {}
        bool collect(Keyboard& keyboard, bool wait) override {
            // Acts only when a key is being waited for and none is queued, which means the window
            // is already open. The disk is put in place before Enter is queued, so that Retry
            // finds it, and done_ keeps this from happening twice.
            if (wait && keyboard.empty() && !done_) {
                tree_.makeDirectory("floppy");
                tree_.writeFile("floppy/disk.txt", "x");
                keyboard.push(DecodedKey{0x1C0D, 0});
                done_ = true;
            }
            return !keyboard.empty();
        }

    private:
        test::TempTree& tree_;
        bool done_ = false;
    } inserting(tree);
    program.bios.useKeySource(inserting);
    auto memory = program.bios.textMemory();
    // A copy, because memory is a view of the live screen and would change along with it.
    std::vector<std::uint8_t> before(memory.begin(), memory.end());
    test::Search search = test::searchAll(program.dos, "A:\\*.*");
    EXPECT_EQ(test::namesOf(search), (std::vector<std::string>{"DISK.TXT"}));
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end()), before); // window gone
}

TEST_F(CriticalErrorTest, CancelAndEscapeMakeTheOperationFail) {
    for (std::uint16_t key : {std::uint16_t{0x5000} /* Down to Cancel */, std::uint16_t{0x011B}}) {
        keyboard.keys().add(key);
        // Down only moves the choice to Cancel and needs Enter to confirm it; Escape answers by
        // itself.
        if (key == 0x5000) keyboard.keys().add(0x1C0D);
        EXPECT_EQ(program.dos.openFile("A:\\DISK.TXT", 0).error, dos_error::failedOnCriticalError);
        // All keys must be used up, or a leftover would answer the window of the next round.
        EXPECT_EQ(keyboard.keys().remaining(), 0u);
    }
}

TEST_F(CriticalErrorTest, WithoutAKeyboardTheAnswerIsCancelAtOnce) {
    // A second program is needed because the fixture's own already has the scripted keyboard
    // attached.
    Program quiet(readMachineSettings(
                      {"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("floppy") + ":removable"},
                      tree.root())
                      .settings);
    installCriticalErrorHandler(quiet);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(test::searchAll(quiet.dos, "A:\\*.*").firstError, dos_error::failedOnCriticalError);
    // With nobody to answer, the message goes to the error output as a single line, without the
    // fill spaces of the window's text.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SNT: Not Ready (Is Door Open?) Drive A:\n");
}

} // namespace
} // namespace snt
