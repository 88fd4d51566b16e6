#pragma once
// Every exit code of the program, for a scheduler as much as for a shell:
//   0  a normal end; for /SCAN a tracker file written, or today's there already
//   1  /SCAN /REPORT: the report lists at least one change
//   2  the emulated PC itself cannot go on: a bad setting, or a key wait that no key can answer
//   3  /SCAN: no tracker file written because something failed
//   8  a report could not be written in full

#include <cstdint>

namespace snt {

inline constexpr std::uint8_t exitNormal = 0;
// The daily report lists a change: the code cron and systemd take for "look at this", as diff
// and AIDE give it; the systemd unit counts it as a success.
inline constexpr std::uint8_t exitChangesFound = 1;
// The emulated PC itself cannot go on: a bad setting, or a key wait that no key can answer. The
// platform layer ends with it itself where the host cannot give it what it needs (Dos::hostStop,
// a key wait that nothing answers).
inline constexpr std::uint8_t exitPlatformStop = 2;
// The unattended scan wrote no tracker file because something failed: the tracker directory
// missing or not made, the file not written, too many directories, another run writing there,
// or a configuration that could not be used.
inline constexpr std::uint8_t exitScanFailed = 3;
// The report file could not be written in full.
inline constexpr std::uint8_t exitReportIncomplete = 8;

} // namespace snt
