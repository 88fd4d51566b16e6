#include "shell/platform/dos_clock.h"

#include <ctime>

namespace snt {

PackedDateTime packDosDateTime(std::int64_t hostSeconds) {
    std::time_t t = static_cast<std::time_t>(hostSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return PackedDateTime{0x0021, 0}; // 1980-01-01
    int year = local.tm_year + 1900;
    if (year < 1980) return PackedDateTime{static_cast<std::uint16_t>((1 << 5) | 1), 0};
    if (year > 2107)
        return PackedDateTime{static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31),
                              static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29)};
    PackedDateTime packed;
    packed.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                             local.tm_mday);
    packed.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                             (local.tm_sec / 2));
    return packed;
}

EmulatedClock::EmulatedClock(const std::optional<ClockSetting>& start) {
    if (!start) return;
    std::tm wanted{};
    wanted.tm_year = start->year - 1900;
    wanted.tm_mon = start->month - 1;
    wanted.tm_mday = start->day;
    wanted.tm_hour = start->hour;
    wanted.tm_min = start->minute;
    wanted.tm_isdst = -1;
    std::time_t target = std::mktime(&wanted);
    offsetSeconds_ =
        static_cast<std::int64_t>(target) - static_cast<std::int64_t>(std::time(nullptr));
}

void EmulatedClock::now(std::int64_t& seconds, long& nanoseconds) const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = static_cast<std::int64_t>(ts.tv_sec) + offsetSeconds_;
    nanoseconds = ts.tv_nsec;
}

std::int64_t EmulatedClock::nowSeconds() const {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    now(seconds, nanoseconds);
    return seconds;
}

DosDate EmulatedClock::date() const {
    std::time_t t = static_cast<std::time_t>(nowSeconds());
    std::tm local{};
    localtime_r(&t, &local);
    DosDate date;
    date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    date.day = static_cast<std::uint8_t>(local.tm_mday);
    date.dayOfWeek = static_cast<std::uint8_t>(local.tm_wday);
    return date;
}

DosTime EmulatedClock::time() const {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    now(seconds, nanoseconds);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    DosTime time;
    time.hour = static_cast<std::uint8_t>(local.tm_hour);
    time.minute = static_cast<std::uint8_t>(local.tm_min);
    time.second = static_cast<std::uint8_t>(local.tm_sec);
    time.hundredths = static_cast<std::uint8_t>(nanoseconds / 10000000);
    return time;
}

} // namespace snt
