/*
 * Answers yes-or-no questions about a path from one find-first call, judging its status and
 * attribute byte.
 */
#include "shell/platform/dos_lookup.h"

namespace snt {

FoundEntry findOnce(Dos& dos, std::string_view pathWithPattern, std::uint16_t attributeMask) {
    FoundEntry entry;
    dos.setDiskTransferArea(entry.area.data());
    entry.status = dos.findFirst(pathWithPattern, attributeMask);
    // The area lives inside the local entry, so Dos must not keep pointing at it.
    dos.setDiskTransferArea(nullptr);
    return entry;
}

bool directoryFound(Dos& dos, const std::string& directoryWithBackslash) {
    const DosStatus status = findOnce(dos, directoryWithBackslash + "*.*", everyEntryMask).status;
    return status.ok() || status.error == dos_error::noMoreFiles;
}

bool replaceableEntry(Dos& dos, std::string_view path) {
    const FoundEntry found = findOnce(dos, path, everyEntryMask);
    // Any failed search gives true, even a bad path.
    return !found.found() ||
           (found.attribute() & (dos_attribute::readOnly | dos_attribute::directory)) == 0;
}

} // namespace snt
