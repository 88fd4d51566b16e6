/*
 * Makes one pass over a directory's *.SNT entries, keeping the best candidate so far by stamp,
 * then by name.
 */
#include "tracker/previous_tracker.h"

#include <array>
#include <cstring>

#include "shell/platform/dos.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/little_endian.h"

namespace snt {

namespace {

constexpr std::uint8_t notAFile = dos_attribute::directory | dos_attribute::volumeLabel;

// Date then time: one number that grows with the stamp.
std::uint32_t stampOf(std::uint16_t date, std::uint16_t time) {
    // Widened before the shift so the date fills the high half: a later date outweighs any time.
    return std::uint32_t{date} << 16 | time;
}

} // namespace

std::optional<TrackerFileFound> previousTrackerFile(Dos& dos, const std::string& directory,
                                                    std::string_view newName, std::uint16_t newDate,
                                                    std::uint16_t newTime) {
    const std::uint32_t newStamp = stampOf(newDate, newTime);
    std::optional<TrackerFileFound> best;
    std::array<std::uint8_t, diskTransferAreaSize> area{};
    dos.setDiskTransferArea(area.data());
    // Any failed search ends the loop, so a directory without matches returns an empty result.
    for (DosStatus found = dos.findFirst(directory + "*.SNT", everyEntryMask); found.ok();
         found = dos.findNext()) {
        if (area[dta_offset::attribute] & notAFile) continue;
        const char* text = reinterpret_cast<const char*>(area.data() + dta_offset::name);
        // 8.3 name plus its ending zero: 8 + 1 + 3 + 1 = 13 bytes at most.
        const std::string_view name(text, ::strnlen(text, 13));
        if (name == newName) continue;
        const std::uint16_t date = readLe16(area.data() + dta_offset::date);
        const std::uint16_t time = readLe16(area.data() + dta_offset::time);
        const std::uint32_t stamp = stampOf(date, time);
        if (stamp > newStamp) continue;
        if (best) {
            const std::uint32_t bestStamp = stampOf(best->date, best->time);
            // On equal stamps D930504A.SNT replaces D930504.SNT, since "A" (41h) sorts above "."
            // (2Eh).
            if (stamp < bestStamp || (stamp == bestStamp && name < best->name)) continue;
        }
        // The name is copied because the next search result overwrites area.
        best = TrackerFileFound{std::string(name), date, time};
    }
    // area ends with this function, so DOS must not keep its address.
    dos.setDiskTransferArea(nullptr);
    return best;
}

} // namespace snt
