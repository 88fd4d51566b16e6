#include "shell/platform/dos_lookup.h"

namespace snt {

FoundEntry findOnce(Dos& dos, std::string_view pathWithPattern, std::uint16_t attributeMask) {
    FoundEntry entry;
    dos.setDiskTransferArea(entry.area.data());
    entry.status = dos.findFirst(pathWithPattern, attributeMask);
    dos.setDiskTransferArea(nullptr);
    return entry;
}

bool directoryFound(Dos& dos, const std::string& directoryWithBackslash) {
    const DosStatus status = findOnce(dos, directoryWithBackslash + "*.*", everyEntryMask).status;
    return status.ok() || status.error == dos_error::noMoreFiles;
}

} // namespace snt
