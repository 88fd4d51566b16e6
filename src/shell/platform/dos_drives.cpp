// Drives and directories: the current drive and directory, the removable-media check, make
// directory.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "shell/platform/dos.h"
#include "shell/platform/short_name.h"

namespace snt {

// Answers drive queries from the mappings in settings_ and makes directories on the host. The
// query methods take a drive number where 0 means the current drive and 1 means A, while
// selectDrive takes a zero-based index and sets the current drive they fall back on. makeDirectory
// goes through resolve and works relative to the parent directory it opened.
std::uint8_t Dos::selectDrive(std::uint8_t drive) {
    // An unmapped or out-of-range drive leaves the current one unchanged, and the return value is
    // the same either way.
    if (drive < 26 && settings_.drives[drive].mapped) currentDrive_ = drive;
    return 26; // LASTDRIVE=Z
}

DosResult<std::uint8_t> Dos::isRemovable(std::uint8_t driveNumber) {
    std::uint8_t drive =
        driveNumber == 0 ? currentDrive_ : static_cast<std::uint8_t>(driveNumber - 1);
    // Number 3 gives index 2, drive C; the range test comes first so that drives is never indexed
    // past Z.
    if (drive >= 26 || !settings_.drives[drive].mapped)
        return dosFailure<std::uint8_t>(dos_error::invalidDrive);
    switch (settings_.drives[drive].type) {
    case DriveType::Removable:
        return dosSuccess<std::uint8_t>(0);
    case DriveType::Fixed:
        return dosSuccess<std::uint8_t>(1);
    case DriveType::Network:
        break;
    }
    // A network drive, like a CD-ROM, does not answer the block-device question.
    return dosFailure<std::uint8_t>(dos_error::invalidFunction);
}

DosResult<std::string> Dos::currentDirectory(std::uint8_t driveNumber) const {
    std::uint8_t drive =
        driveNumber == 0 ? currentDrive_ : static_cast<std::uint8_t>(driveNumber - 1);
    if (drive >= 26 || !settings_.drives[drive].mapped)
        return dosFailure<std::string>(dos_error::invalidDrive);
    return dosSuccess(currentDirectories_[drive]);
}

DosStatus Dos::makeDirectory(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    // An empty name means the path led to the root itself.
    if (target.name.empty() || target.entry) return DosStatus{dos_error::accessDenied};
    if (!isValidShortName(target.name)) return DosStatus{dos_error::pathNotFound};
    // This descriptor stays owned by the drive's kept directories, so resolve no other path before
    // its last use below.
    const int directory = target.parent.fd;
    const char* name = target.name.c_str();
    if (resolvedPathHook_) resolvedPathHook_();
    // mkdirat fails on any name the host already has, even one resolve did not list.
    int fault = withDeviceRetry(target.drive, true,
                                [&] { return ::mkdirat(directory, name, 0777) == 0 ? 0 : errno; });
    if (fault != 0) return DosStatus{errorFor(fault, false)};
    hostChanged();
    // The new directory is dated by the PC's clock.
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    clock_.now(seconds, nanoseconds);
    timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                         {static_cast<time_t>(seconds), nanoseconds}};
    ::utimensat(directory, name, times, AT_SYMLINK_NOFOLLOW);
    return DosStatus{};
}

} // namespace snt
