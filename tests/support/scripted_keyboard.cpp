/*
 * Hands a Bios its keys from the script and answers each wait beyond them, recording a test
 * failure for the first one only.
 */
#include "support/scripted_keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace snt::test {

ScriptedKeyboard::ScriptedKeyboard(Bios& bios, std::initializer_list<std::uint16_t> keys)
    : keys_(keys) {
    bios.useKeySource(keys_);
    bios.onKeyStarved([this](const TextScreen& screen) -> std::uint16_t {
        if (++starvedWaits_ == 1)
            ADD_FAILURE() << "the program waits for a key the script does not hold; the screen:\n"
                          << screen.text();
        if (starvedWaits_ >= starvedWaitLimit) {
            std::fprintf(stderr, "the program keeps waiting for keys; the test is ended\n");
            // _Exit runs no destructors or exit handlers, so the streams are flushed by hand
            // first.
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return 0x011B;
    });
}

} // namespace snt::test
