#pragma once
// The emulated PC's clock and the packed DOS date and time words.

#include <cstdint>
#include <optional>
#include <vector>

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
// change (localtime_r takes a lock that all threads share). One per thread.
class DosTimePacker {
public:
    PackedDateTime pack(std::int64_t hostSeconds);

private:
    struct Day {
        std::int64_t day = INT64_MIN;
        std::int32_t offset = 0; // within a day either way
        bool uniform = false;    // one offset from the day's start to its end
    };
    std::vector<Day> days_; // by the day's number, direct-mapped
    // Local time is UTC plus an offset, as this class computes it; not so with leap seconds.
    bool plainOffsets_ = true;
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
