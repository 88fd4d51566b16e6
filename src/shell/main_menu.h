#pragma once

#include <array>
#include <cstdint>

namespace snt {

struct Program;

// What the main menu and the exit question give back.
struct MainMenuAnswers {
    std::array<std::uint8_t, 34 + 3> choice{};    // the chosen item's text, then its number
    std::array<std::uint8_t, 1 + 2> exitAnswer{}; // one character
};

// Runs one command after another until the user confirms leaving.
void runMainMenu(Program& program);

} // namespace snt
