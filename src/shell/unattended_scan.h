#pragma once

#include <cstdint>

namespace snt {

struct Program;

// /SCAN: at most one tracker file a day, keeping the newest tracker files; with /REPORT, today's
// file compared with the one before it, the report written and the changes listed. The exit code
// (shell/platform/exit_codes.h): 0 for a file written or today's there already, 1 when the report
// lists a change, 3 when no file was written because something failed, 8 when the report is not
// whole.
std::uint8_t runUnattendedScan(Program& program);

// The configuration loaded first, as at every start; a configuration left unusable writes
// nothing (exit code 3).
std::uint8_t runConfiguredScan(Program& program);

} // namespace snt
