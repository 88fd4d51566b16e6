/*
 * Installs the handler that the Bios calls when a key wait finds that no key can come, in place of
 * its default of writing the screen's text and stopping. The handler picks a line by the current
 * screen's id, writes the window's text and that line to standard error, then ends the program or
 * returns a key that lets the waiting code go on.
 */
#include "shell/no_terminal_advice.h"

#include <cstdio>
#include <string>

#include "shell/platform/exit_codes.h"
#include "shell/program.h"

namespace snt {

namespace {

struct Advice {
    std::uint16_t screenId;
    const char* line;
    bool endsTheProgram; // the notice of an orderly stop, which then ends with its own code
};

// By the id of the window that waits; the last line is for every other window.
constexpr Advice advice[] = {
    {319,
     "SNT: Nothing can answer this without a terminal: run snt /SCAN once in a terminal and "
     "answer Y to create the tracker directory, or make it with Create Tracker File (menu C).",
     false},
    {313,
     "SNT: Nothing can answer this without a terminal: run snt once in a terminal to complete "
     "the configuration and save SNT.CFG.",
     false},
    {315,
     "SNT: Nothing can answer this without a terminal: run snt once in a terminal and give the "
     "configuration directories that are there.",
     false},
    {316,
     "SNT: Nothing can answer this without a terminal: run snt once in a terminal to correct "
     "the configuration.",
     false},
    {318,
     "SNT: Nothing can answer this without a terminal: run snt once in a terminal to write "
     "SNT.CFG anew.",
     false},
    {331,
     "SNT: Make room on the report's drive, then compare the two tracker files with Determine "
     "Drive Changes (menu D): today's run has made today's tracker file.",
     true},
    {0,
     "SNT: Nothing can answer this without a terminal: run snt /SCAN once in a terminal to see "
     "what it asks.",
     false},
};

// The last entry is the fallback, so new windows must be added before it.
const Advice& adviceFor(std::uint16_t screenId) {
    for (const Advice& a : advice)
        if (a.screenId == screenId) return a;
    return advice[std::size(advice) - 1];
}

} // namespace

void adviseWhereNoKeyCanCome(Program& program) {
    // The handler keeps a reference to program, which must stay in place while the handler can be
    // called.
    program.bios.onKeyStarved([&program](const TextScreen& screen) -> std::uint16_t {
        const std::optional<TextArea> area = program.bios.keyWaitArea();
        const std::string text = area ? screen.text(*area) : screen.text();
        const Advice& said = adviceFor(program.screen.currentScreenId());
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fprintf(stderr, "%s\n", said.line);
        std::fflush(stderr);
        // The word is built as readKey returns it: scan code 1Ch high, ASCII 0Dh low. The notice
        // then closes and orderlyStop ends the program with its own exit code.
        if (said.endsTheProgram) return 0x1C0D; // Enter: the stop goes on to its own end
        program.dos.terminate(exitPlatformStop);
    });
}

} // namespace snt
