// Handles: create, open, read, write, seek, close, delete and rename.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/dos.h"
#include "shell/platform/short_name.h"

namespace snt {

namespace {

// DOS FILES=: the handles a program may hold, the five standard ones included.
constexpr std::size_t handleLimit = 255;

std::string joinHost(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

bool hostReadOnly(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// A host file that is in the way of a name DOS does not list: a regular file (or a link to one)
// is listed, so DOS sees it under an alias, its name clashing with one that differs only in case.
bool hostFileInTheWay(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Renames without replacing: EEXIST when the new name is taken.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system that cannot rename without replacing: look first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

Dos::OpenFile* Dos::openFileOf(std::uint16_t handle) {
    if (handle >= files_.size() || files_[handle].fd < 0) return nullptr;
    return &files_[handle];
}

DosResult<std::uint16_t> Dos::newHandle(int fd, std::uint8_t drive, bool writable, bool written) {
    for (std::size_t handle = 5; handle < handleLimit; ++handle) {
        if (handle == files_.size()) files_.emplace_back();
        if (files_[handle].fd < 0) {
            files_[handle] = OpenFile{fd, drive, writable, written};
            return dosSuccess(static_cast<std::uint16_t>(handle));
        }
    }
    ::close(fd);
    return dosFailure<std::uint16_t>(dos_error::tooManyOpenFiles);
}

DosResult<std::uint16_t> Dos::createFile(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::uint16_t>(resolved.error);
    const Resolved& target = resolved.value;
    if (target.name.empty()) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    std::string hostPath;
    if (target.entry) {
        // Creating over an existing file empties it, unless DOS would call it read-only.
        if (target.entry->directory) return dosFailure<std::uint16_t>(dos_error::accessDenied);
        hostPath = joinHost(target.parentHost, target.entry->hostName);
        if (hostReadOnly(hostPath)) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    } else {
        // A new file gets the name the program gave, in upper case; only 8.3 names are made.
        if (!isValidShortName(target.name))
            return dosFailure<std::uint16_t>(dos_error::pathNotFound);
        hostPath = joinHost(target.parentHost, target.name);
    }
    // A host entry of that name that DOS does not list under it (a name whose clash gave it
    // an alias, a dangling link, a socket) is never opened in the new file's place: emptying
    // it would lose a file the program did not name, and a link could lead off the drive.
    const int flags = target.entry ? O_TRUNC : O_EXCL | O_NOFOLLOW;
    int fd = -1;
    int fault = withDeviceRetry(target.drive, true, [&] {
        fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | flags | O_CLOEXEC | O_NONBLOCK, 0666);
        return fd < 0 ? errno : 0;
    });
    if (fault == EEXIST && hostFileInTheWay(hostPath))
        return dosFailure<std::uint16_t>(dos_error::fileExists);
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return newHandle(fd, target.drive, true, true);
}

DosResult<std::uint16_t> Dos::openFile(std::string_view path, std::uint8_t mode) {
    std::uint8_t access = mode & 0x07;
    if (access > open_mode::readWrite)
        return dosFailure<std::uint16_t>(dos_error::invalidAccessCode);
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::uint16_t>(resolved.error);
    const Resolved& target = resolved.value;
    if (!target.entry) return dosFailure<std::uint16_t>(dos_error::fileNotFound);
    if (target.entry->directory) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    std::string hostPath = joinHost(target.parentHost, target.entry->hostName);
    bool writable = access != open_mode::readOnly;
    if (writable && hostReadOnly(hostPath))
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    int flags = access == open_mode::readOnly    ? O_RDONLY
                : access == open_mode::writeOnly ? O_WRONLY
                                                 : O_RDWR;
    int fd = -1;
    // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
    int fault = withDeviceRetry(target.drive, false, [&] {
        fd = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
        return fd < 0 ? errno : 0;
    });
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return newHandle(fd, target.drive, writable, false);
}

DosStatus Dos::closeFile(std::uint16_t handle) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr || handle < 5) return DosStatus{dos_error::invalidHandle};
    if (file->written) {
        // A PC dates what it writes by its own clock when the file is closed.
        std::int64_t seconds = 0;
        long nanoseconds = 0;
        clock_.now(seconds, nanoseconds);
        timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                             {static_cast<time_t>(seconds), nanoseconds}};
        ::futimens(file->fd, times);
    }
    int result = ::close(file->fd);
    file->fd = -1;
    if (result != 0 && errno == EIO) {
        // Data that could not be written back at the close: a write fault on that drive.
        raiseCriticalError(CriticalError{file->drive, critical_code::writeFault, true});
        return DosStatus{dos_error::failedOnCriticalError};
    }
    return DosStatus{};
}

DosResult<std::uint16_t> Dos::readFile(std::uint16_t handle, std::uint8_t* buffer,
                                       std::uint16_t count) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint16_t>(dos_error::invalidHandle);
    std::size_t done = 0;
    int fault = withDeviceRetry(file->drive, false, [&] {
        while (done < count) {
            ssize_t got = ::read(file->fd, buffer + done, count - done);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return 0;
    });
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    return dosSuccess(static_cast<std::uint16_t>(done));
}

DosResult<std::uint16_t> Dos::writeFile(std::uint16_t handle, const std::uint8_t* buffer,
                                        std::uint16_t count) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint16_t>(dos_error::invalidHandle);
    if (handle >= 5 && !file->writable) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (count == 0) {
        // A write of no bytes sets the file's length to the current position.
        off_t position = ::lseek(file->fd, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(file->fd, position) != 0)
            return dosFailure<std::uint16_t>(errorFor(errno, true));
        file->written = true;
        return dosSuccess<std::uint16_t>(0);
    }
    std::size_t done = 0;
    int fault = withDeviceRetry(file->drive, true, [&] {
        while (done < count) {
            ssize_t put = ::write(file->fd, buffer + done, count - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                // A full disk is no error: the caller sees fewer bytes written.
                if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return 0;
                return errno;
            }
            done += static_cast<std::size_t>(put);
        }
        return 0;
    });
    if (handle >= 5) file->written = true;
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    return dosSuccess(static_cast<std::uint16_t>(done));
}

DosStatus Dos::deleteFile(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    if (!target.entry) return DosStatus{dos_error::fileNotFound};
    if (target.entry->directory) return DosStatus{dos_error::accessDenied};
    std::string hostPath = joinHost(target.parentHost, target.entry->hostName);
    // DOS refuses to delete a read-only file, whoever runs the program.
    if (hostReadOnly(hostPath)) return DosStatus{dos_error::accessDenied};
    int fault = withDeviceRetry(target.drive, true,
                                [&] { return ::unlink(hostPath.c_str()) == 0 ? 0 : errno; });
    if (fault != 0) return DosStatus{errorFor(fault, true)};
    return DosStatus{};
}

DosStatus Dos::renameFile(std::string_view from, std::string_view to) {
    DosResult<Resolved> source = resolve(from, false);
    if (source.carry()) return DosStatus{source.error};
    if (!source.value.entry) return DosStatus{dos_error::fileNotFound};
    if (source.value.entry->directory) return DosStatus{dos_error::accessDenied};
    DosResult<Resolved> target = resolve(to, false);
    if (target.carry()) return DosStatus{target.error};
    if (target.value.drive != source.value.drive) return DosStatus{dos_error::notSameDevice};
    if (target.value.name.empty()) return DosStatus{dos_error::accessDenied};
    const std::string sourceHost = joinHost(source.value.parentHost, source.value.entry->hostName);
    std::string targetHost;
    if (target.value.entry) {
        // The file of the new name keeps its host name; only a file is replaced.
        if (target.value.entry->directory) return DosStatus{dos_error::accessDenied};
        targetHost = joinHost(target.value.parentHost, target.value.entry->hostName);
        if (targetHost == sourceHost) return DosStatus{};
        if (hostReadOnly(targetHost)) return DosStatus{dos_error::accessDenied};
    } else {
        if (!isValidShortName(target.value.name)) return DosStatus{dos_error::pathNotFound};
        targetHost = joinHost(target.value.parentHost, target.value.name);
    }
    // As with create, a host entry DOS does not list under the new name is never replaced.
    const bool replace = target.value.entry.has_value();
    int fault = withDeviceRetry(target.value.drive, true, [&] {
        if (replace) return ::rename(sourceHost.c_str(), targetHost.c_str()) == 0 ? 0 : errno;
        return renameWithoutReplacing(sourceHost, targetHost);
    });
    if (fault == EEXIST && hostFileInTheWay(targetHost)) return DosStatus{dos_error::fileExists};
    if (fault != 0) return DosStatus{errorFor(fault, true)};
    return DosStatus{};
}

DosResult<std::uint32_t> Dos::seekFile(std::uint16_t handle, std::uint8_t origin,
                                       std::uint32_t offset) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint32_t>(dos_error::invalidHandle);
    off_t distance = origin == seek_origin::start
                         ? static_cast<off_t>(offset)
                         : static_cast<off_t>(static_cast<std::int32_t>(offset));
    int whence = origin == seek_origin::start     ? SEEK_SET
                 : origin == seek_origin::current ? SEEK_CUR
                 : origin == seek_origin::end     ? SEEK_END
                                                  : -1;
    if (whence < 0) return dosFailure<std::uint32_t>(dos_error::invalidFunction);
    off_t position = ::lseek(file->fd, distance, whence);
    if (position < 0 || position > static_cast<off_t>(0xFFFFFFFFu))
        return dosFailure<std::uint32_t>(dos_error::invalidFunction);
    return dosSuccess(static_cast<std::uint32_t>(position));
}

} // namespace snt
