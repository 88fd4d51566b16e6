/*
 * Turns host seconds into local calendar dates and the packed DOS words, and runs a clock shifted
 * from the host's. A single time goes through localtime_r and packCivil; for many times,
 * DosTimePacker::pack looks up the UTC day's offset in a shared table, lets learn fill a missing
 * slot, and does the calendar arithmetic in civilOf. Where that shortcut does not hold, pack falls
 * back to packDosDateTime, so both ways end in packCivil and its limits. EmulatedClock fixes its
 * offset once in the constructor and adds it to each reading.
 */
#include "shell/platform/dos_clock.h"

#include <ctime>

namespace snt {

namespace {

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Rounds down where C++ division rounds toward zero: second -1 is day -1, not day 0, which
    // leaves civilOf a rest of 86399 instead of a negative time of day.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Civil {
    std::int64_t year;
    int month, day, hour, minute, second;
};

// The calendar date and time of seconds since 1970-01-01 00:00:00 counted in local time
// (proleptic Gregorian; days to civil as H. Hinnant gives it).
Civil civilOf(std::int64_t localSeconds) {
    std::int64_t days = floorDivide(localSeconds, 86400);
    std::int64_t rest = localSeconds - days * 86400;
    // Counts days from 0000-03-01, so that a leap day comes last in its year; an era is 400 years,
    // or 146097 days. Day 0 becomes 719468: era 4, day of era 135080, year 369, day of year 306,
    // month index 10. That is January 1, and as January and February belong to the next civil
    // year, 369 + 1600 + 1 gives 1970.
    days += 719468;
    std::int64_t era = floorDivide(days, 146097);
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    Civil civil;
    civil.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    civil.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2);
    civil.hour = static_cast<int>(rest / 3600);
    civil.minute = static_cast<int>(rest / 60 % 60);
    civil.second = static_cast<int>(rest % 60);
    return civil;
}

bool sameAs(const Civil& civil, const std::tm& local) {
    return civil.year == local.tm_year + 1900LL && civil.month == local.tm_mon + 1 &&
           civil.day == local.tm_mday && civil.hour == local.tm_hour &&
           civil.minute == local.tm_min && civil.second == local.tm_sec;
}

PackedDateTime packCivil(const Civil& civil) {
    // The year has seven bits, 0 to 127 from 1980, so years outside are held at the nearest end
    // before the shifts could spill into other bits.
    if (civil.year < 1980) return PackedDateTime{static_cast<std::uint16_t>((1 << 5) | 1), 0};
    if (civil.year > 2107)
        return PackedDateTime{static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31),
                              static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29)};
    PackedDateTime packed;
    packed.date =
        static_cast<std::uint16_t>(((civil.year - 1980) << 9) | (civil.month << 5) | civil.day);
    // Seconds are halved to fit five bits, so an odd second is lost: 13:45:31 packs as 0x6DAF,
    // which reads back as 13:45:30.
    packed.time =
        static_cast<std::uint16_t>((civil.hour << 11) | (civil.minute << 5) | (civil.second / 2));
    return packed;
}

} // namespace

PackedDateTime packDosDateTime(std::int64_t hostSeconds) {
    std::time_t t = static_cast<std::time_t>(hostSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return PackedDateTime{0x0021, 0}; // 1980-01-01
    return packCivil(Civil{local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec});
}

std::uint64_t DosTimePacker::dayWord(std::int32_t day, std::int32_t offset, bool uniform) {
    // Adding 2^20 keeps a negative offset from setting the day's bits: -3600 is stored as 1044976.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(day)) << 32 |
           static_cast<std::uint64_t>(offset + (1 << 20)) << 2 | (uniform ? 2u : 0u) | 1u;
}

std::uint64_t DosTimePacker::learn(std::int64_t day) {
    const std::time_t first = static_cast<std::time_t>(day * 86400);
    const std::time_t last = first + 86399;
    std::tm atFirst{}, atLast{};
    // A day whose ends differ in offset, as when summer time begins, is still remembered, but as
    // not uniform, so pack asks localtime_r for its times without learning the day again.
    if (localtime_r(&first, &atFirst) == nullptr || localtime_r(&last, &atLast) == nullptr ||
        atFirst.tm_gmtoff != atLast.tm_gmtoff)
        return dayWord(static_cast<std::int32_t>(day), 0, false);
    const auto offset = static_cast<std::int32_t>(atFirst.tm_gmtoff);
    // The host's own reckoning must be the plain one this class does.
    if (!sameAs(civilOf(first + offset), atFirst) || !sameAs(civilOf(last + offset), atLast)) {
        // One mismatch turns the shortcut off for all days and all threads sharing this packer;
        // the 0 returned is never stored.
        plainOffsets_.store(false, std::memory_order_relaxed);
        return 0;
    }
    return dayWord(static_cast<std::int32_t>(day), offset, true);
}

PackedDateTime DosTimePacker::pack(std::int64_t hostSeconds) {
    const std::int64_t day = floorDivide(hostSeconds, 86400);
    // Days as far from 1970 as a 32-bit number goes are past every date DOS can show.
    if (!plainOffsets_.load(std::memory_order_relaxed) || day < INT32_MIN || day > INT32_MAX)
        return packDosDateTime(hostSeconds);
    // The mask also gives a valid slot for negative days: day -1 uses slot 4095.
    std::atomic<std::uint64_t>& slot = days_[static_cast<std::size_t>(day) & (slots - 1)];
    std::uint64_t known = slot.load(std::memory_order_relaxed);
    // The test for 0 is needed for day 0, whose number an empty slot would seem to match. Relaxed
    // order is enough, since each word carries its own day number and depends on no other data.
    if (known == 0 || static_cast<std::int32_t>(known >> 32) != day) {
        known = learn(day);
        if (known == 0) return packDosDateTime(hostSeconds);
        slot.store(known, std::memory_order_relaxed);
    }
    if ((known & 2u) == 0) return packDosDateTime(hostSeconds);
    const auto offset = static_cast<std::int32_t>((known >> 2) & 0x3FFFFFFFu) - (1 << 20);
    return packCivil(civilOf(hostSeconds + offset));
}

EmulatedClock::EmulatedClock(const std::optional<ClockSetting>& start) {
    if (!start) return;
    std::tm wanted{};
    wanted.tm_year = start->year - 1900;
    wanted.tm_mon = start->month - 1;
    wanted.tm_mday = start->day;
    wanted.tm_hour = start->hour;
    wanted.tm_min = start->minute;
    // Lets mktime work out whether summer time applies at the wanted moment.
    wanted.tm_isdst = -1;
    std::time_t target = std::mktime(&wanted);
    offsetSeconds_ =
        static_cast<std::int64_t>(target) - static_cast<std::int64_t>(std::time(nullptr));
}

void EmulatedClock::now(std::int64_t& seconds, long& nanoseconds) const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The shift is in whole seconds, so the nanoseconds remain the host's.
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
    // Seconds and nanoseconds come from one reading, so the hundredths belong to the second shown.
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
