#pragma once
// What showing and printing the report keep for the run: the viewer's last exit code and the
// variables of their windows.

#include <array>
#include <cstdint>

namespace snt {

class BoundVariables;

// What viewing and printing keep for the run, and the variables of their windows.
struct ReportOutputState {
    // Binds the windows' fields.
    explicit ReportOutputState(BoundVariables& variables);
    ReportOutputState(const ReportOutputState&) = delete;
    ReportOutputState& operator=(const ReportOutputState&) = delete;

    // The exit code of the last viewer run that started; 0 until one has.
    std::uint8_t viewerExitCode = 0;
    // Notice 00326: the DOS error code of the start that failed (a 16-bit number, then 5 cells).
    std::array<std::uint8_t, 2 + 5 + 2> viewerStartError{};
    // Notice 00329: the viewer's name.
    std::array<std::uint8_t, 13 + 2> viewerName{};
    // The printer choice: the chosen item's text, then its number.
    std::array<std::uint8_t, 41 + 3> printerChoice{};
};

} // namespace snt
