#pragma once
// The emulated PC's clock and the packed DOS date and time words.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "shell/platform/machine_settings.h"

namespace snt {

struct DosDate {
    std::uint16_t year = 1980;
    std::uint8_t month = 1, day = 1;
    std::uint8_t dayOfWeek = 0; // 0 = Sunday
};

struct DosTime {
    std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct PackedDateTime {
    std::uint16_t date = 0; // year - 1980 in bits 15-9, month 8-5, day 4-0
    std::uint16_t time = 0; // hours in bits 15-11, minutes 10-5, seconds / 2 in 4-0
};

// Packs a host time (seconds since the epoch) in local time; times before 1980-01-01 00:00:00 give
// that moment, times after 2107-12-31 23:59:58 give that one.
PackedDateTime packDosDateTime(std::int64_t hostSeconds);

// Packs host times exactly as packDosDateTime does, for many of them: each UTC day's offset to
// local time is found once and used for every time of that day in which the offset does not
// change (localtime_r takes a lock that all threads share). The threads that list directories
// share one: its table is of single words, each written whole.
class DosTimePacker {
public:
    PackedDateTime pack(std::int64_t hostSeconds);

private:
    // Eleven years of days before two share a slot.
    static constexpr std::size_t slots = 4096;
    // What a slot holds of the day it knows (0: nothing yet): the day's number in the high 32
    // bits; in the low ones its offset to local time plus 2^20 (bits 2-31), whether that offset
    // holds from the day's start to its end (bit 1), and bit 0 set.
    static std::uint64_t dayWord(std::int32_t day, std::int32_t offset, bool uniform);
    std::uint64_t learn(std::int64_t day);
    std::array<std::atomic<std::uint64_t>, slots> days_{};
    // Local time is UTC plus an offset, as this class computes it; not so with leap seconds.
    std::atomic<bool> plainOffsets_{true};
};

// The clock runs from the host clock, shifted once at start so that it reads SNT_CLOCK then.
class EmulatedClock {
public:
    explicit EmulatedClock(const std::optional<ClockSetting>& start);

    // Host seconds since the epoch, as the emulated clock reads now, and the nanoseconds.
    std::int64_t nowSeconds() const;
    void now(std::int64_t& seconds, long& nanoseconds) const;

    DosDate date() const; // DOS 2Ah
    DosTime time() const; // DOS 2Ch

private:
    std::int64_t offsetSeconds_ = 0;
};

} // namespace snt
