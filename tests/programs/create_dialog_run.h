#pragma once

// The Create Tracker File dialog over three variables of its own, shown once: what the end-to-end
// form test runs both on a terminal and with scripted keys, so that the two results compare.

#include <cstdint>
#include <span>
#include <string>

#include "shell/program.h"

namespace snt::test {

// "cancelled=0|1\n" followed by the three variables' bytes, length bytes included.
inline std::string runCreateDialog(Program& program) {
    std::string scan(33 + 2, ' '), pc(8 + 2, ' '),
        tracker("D930504A "
                "\0\x09",
                9 + 2);
    scan[33] = 0, scan[34] = 33, pc[8] = 0, pc[9] = 8;
    auto bytes = [](std::string& text) {
        return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    };
    program.variables.bind(BoundVariable::CreateScanDirectory, bytes(scan));
    program.variables.bind(BoundVariable::CreatePcName, bytes(pc));
    program.variables.bind(BoundVariable::CreateTrackerName, bytes(tracker));
    bool cancelled = program.screen.showScreen(Screen::CreateDialog);
    return "cancelled=" + std::to_string(cancelled ? 1 : 0) + "\n" + scan + pc + tracker;
}

} // namespace snt::test
