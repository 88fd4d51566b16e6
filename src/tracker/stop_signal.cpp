#include "tracker/stop_signal.h"

#include "shell/platform/bios.h"

namespace snt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t escapeCharacter = 0x1B;
// Check points inside one step between two looks at the clock: each costs nanoseconds, so the
// Escape check stays within a fraction of a second however long a step is.
constexpr std::uint32_t checkPointsPerClockRead = 64;

} // namespace

StopSignal::StopSignal(Bios& bios, std::chrono::nanoseconds interval)
    : bios_(bios), interval_(interval) {
    reset();
}

void StopSignal::reset() {
    seen_ = false;
    checkPoints_ = checkPointsPerClockRead - 1;
    lastLook_ = {};
}

bool StopSignal::check() {
    return look(false);
}

bool StopSignal::checkAtStart() {
    return look(true);
}

// Escape waiting in the keyboard, which stays there: the key is never taken here.
bool StopSignal::look(bool atStart) {
    if (seen_) return true;
    if (interval_.count() > 0) {
        if (!atStart && ++checkPoints_ < checkPointsPerClockRead) return false;
        checkPoints_ = 0;
        const Clock::time_point now = Clock::now();
        if (now - lastLook_ < interval_) return false;
        lastLook_ = now;
    }
    const std::optional<std::uint16_t> key = bios_.peekKey();
    if (key && (*key & 0xFF) == escapeCharacter) seen_ = true;
    return seen_;
}

} // namespace snt
