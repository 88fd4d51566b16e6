#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace snt {

struct Program;
struct CriticalError;

// The critical-error window's two fields: the error line, and the Retry / Cancel choice.
struct CriticalErrorWindow {
    std::array<std::uint8_t, 45 + 2> errorLine{};
    std::array<std::uint8_t, 45 + 3> choice{};
};

// The 45 characters of the error line for an error code and drive (0 = A:).
std::string criticalErrorLine(std::uint8_t code, std::uint8_t drive);

// Sets the program's handler as the interrupt 24h vector.
void installCriticalErrorHandler(Program& program);

} // namespace snt
