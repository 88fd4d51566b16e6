// A form edited with real keys on a terminal leaves the same variables as the same keys from a
// script.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "programs/create_dialog_run.h"
#include "shell/program.h"
#include "support/pty_program.h"
#include "support/scripted_keyboard.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

// The keys, as tmux names them and as BIOS key words.
struct Key {
    const char* tmux;
    std::uint16_t word;
};
const Key editing[] = {
    {"C", 0x2E43},   {":", 0x273A},   {"x", 0x2D78},     {"y", 0x1579},      {"Home", 0x4700},
    {"DC", 0x5300},  {"IC", 0x5200},  {"Z", 0x2C5A},     {"Tab", 0x0F09},    {"P", 0x1950},
    {"C", 0x2E43},   {"1", 0x0231},   {"BTab", 0x0F00},  {"End", 0x4F00},    {"q", 0x1071},
    {"Tab", 0x0F09}, {"Tab", 0x0F09}, {"Right", 0x4D00}, {"BSpace", 0x0E08}, {"Escape", 0x011B},
};

std::string headlessResult() {
    Program program(readMachineSettings({}, "/").settings);
    test::ScriptedKeyboard keyboard(program.bios);
    for (const Key& key : editing)
        keyboard.keys().add(key.word);
    return test::runCreateDialog(program);
}

TEST(FormOnATerminal, RealKeysLeaveTheSameVariablesAsScriptedOnes) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::TmuxPane pane;
    ASSERT_TRUE(pane.start(tree, "'" SNT_FORM_PROBE "'\necho DONE\nexec sleep 30\n"));
    ASSERT_TRUE(pane.shows("Create Tracker File")) << pane.screen();
    // One key at a time, each read before the next is sent (Escape, the last, ends the form).
    for (const Key& key : editing) {
        if (&key == &editing[std::size(editing) - 1])
            pane.sendKey(key.tmux);
        else
            ASSERT_TRUE(pane.typeKey(key.tmux)) << key.tmux << "\n" << pane.screen();
    }
    ASSERT_TRUE(pane.shows("DONE")) << pane.screen();
    EXPECT_EQ(tree.readFile("form.out"), headlessResult());
}

// A window the program leaves up while it works is on the terminal at once, though it was drawn
// too soon after the last frame for a frame of its own then.
TEST(FormOnATerminal, AWindowLeftUpWhileTheProgramWorksIsShown) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    test::TmuxPane pane;
    ASSERT_TRUE(pane.start(tree, "'" SNT_FORM_PROBE "' work\nexec sleep 30\n"));
    EXPECT_TRUE(pane.shows("at most 364")) << pane.screen();
}

// A progress window refreshed far faster than anyone can read goes to the terminal with the
// frames, at most 60 a second, not as a frame for every refresh; its last refresh is on the
// terminal once the program next looks at the keyboard.
TEST(FormOnATerminal, AProgressWindowRefreshedThousandsOfTimesSendsFewFrames) {
    test::TempTree tree;
    const auto begun = std::chrono::steady_clock::now();
    test::PtyProgram program("cd '" + tree.root() + "' && exec env -i TERM=xterm XDG_DATA_HOME='" +
                                 tree.root() + "' '" SNT_FORM_PROBE "' progress",
                             80, 25);
    ASSERT_TRUE(program.started());
    const std::size_t shown = program.waitFor("FINAL");
    const std::string& out = program.output();
    ASSERT_NE(shown, std::string::npos) << out.substr(out.size() > 500 ? out.size() - 500 : 0);
    // A frame a refresh sends at least the digit that changed and a move to it: over 100,000
    // bytes for 20,000 refreshes. Frames every 1/60 s send the first drawing and then a few
    // changed cells each, however long a slow machine takes for the refreshes.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LT(out.size(), 40000u + static_cast<std::size_t>(seconds * 60 * 200));
}

} // namespace
} // namespace snt
