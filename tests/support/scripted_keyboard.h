#pragma once
// Keys from a script for a Bios under test (its own, or a Program's), whose screen stays in
// memory. A key wait that the script cannot answer fails the test at once, with the screen
// printed, and ends the wait with Escape (011Bh) so that the program under test unwinds instead
// of hanging.

#include <cstdint>
#include <initializer_list>

#include "shell/platform/bios.h"

namespace snt::test {

class ScriptedKeyboard {
public:
    // Waits the script cannot answer beyond which the test process is ended: the program under
    // test keeps waiting although every such wait was given Escape.
    static constexpr int starvedWaitLimit = 100;

    // `bios` takes its keys from this script from now on; the script outlives the Bios's use.
    explicit ScriptedKeyboard(Bios& bios, std::initializer_list<std::uint16_t> keys = {});
    ScriptedKeyboard(const ScriptedKeyboard&) = delete;
    ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

    ScriptedKeys& keys() { return keys_; }
    int starvedWaits() const { return starvedWaits_; }

private:
    ScriptedKeys keys_;
    int starvedWaits_ = 0;
};

} // namespace snt::test
