// Handles: create, open, read, write, seek, commit, lock, close, delete and rename. Every host
// call is made relative to the open directory the path resolved to, and nothing is ever written
// through a symbolic link.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/dos.h"
#include "shell/platform/short_name.h"
#include "shell/platform/temporary_files.h"

namespace snt {

namespace {

// DOS FILES=: the handles a program may hold, the five standard ones included.
constexpr std::size_t handleLimit = 255;

// What one read ahead takes from a file read in sequence, so that a program reading 26-byte
// lines makes one host call per this many bytes instead of one per line.
constexpr std::uint32_t readAheadBytes = 32768;

bool readOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// Reads up to `count` bytes at `offset`, or where the host has the position for a device (no
// offset), fewer only at the end. 0 or an errno; `done` counts what arrived either way, `calls`
// the host reads.
int readAt(int fd, std::optional<std::uint64_t> offset, std::uint8_t* to, std::size_t count,
           std::size_t& done, std::uint64_t& calls) {
    while (done < count) {
        ++calls;
        ssize_t got = offset
                          ? ::pread(fd, to + done, count - done, static_cast<off_t>(*offset + done))
                          : ::read(fd, to + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

// Checks that a regular file was opened (writable if it must be: DOS calls any other access
// denied), and clears O_NONBLOCK, which only kept a FIFO put in a file's place from blocking the
// open.
bool openedRegularFile(int fd, bool mustBeWritable) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (mustBeWritable && readOnly(st)) return false;
    ::fcntl(fd, F_SETFL, 0); // opened with no other status flag
    return true;
}

// A host file that is in the way of a name DOS does not list: a regular file (or a link to one)
// is listed, so DOS sees it under an alias, its name clashing with one that differs only in case.
bool hostFileInTheWay(int directoryFd, const char* hostName) {
    struct stat st {};
    return ::fstatat(directoryFd, hostName, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Renames without replacing: EEXIST when the new name is taken.
int renameWithoutReplacing(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system that cannot rename without replacing: look first.
    struct stat st {};
    if (::fstatat(toDirectory, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDirectory, from, toDirectory, to) == 0 ? 0 : errno;
}

// fsync of a directory, for a name just given in it. A file system that cannot sync a directory
// (EINVAL) keeps nothing back to sync.
void syncDirectory(int directoryFd) {
    while (::fsync(directoryFd) != 0 && errno == EINTR) {
    }
}

HostEntryKind hostEntryKind(int directoryFd, const char* hostName, bool& readOnlyEntry) {
    struct stat st {};
    readOnlyEntry = false;
    if (::fstatat(directoryFd, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return HostEntryKind::Other;
    if (S_ISDIR(st.st_mode)) return HostEntryKind::Directory;
    if (S_ISREG(st.st_mode)) {
        readOnlyEntry = readOnly(st);
        return HostEntryKind::File;
    }
    if (!S_ISLNK(st.st_mode)) return HostEntryKind::Other;
    if (::fstatat(directoryFd, hostName, &st, 0) != 0) return HostEntryKind::DanglingLink;
    if (S_ISDIR(st.st_mode)) return HostEntryKind::LinkToDirectory;
    if (!S_ISREG(st.st_mode)) return HostEntryKind::Other;
    readOnlyEntry = readOnly(st);
    return HostEntryKind::LinkToFile;
}

// A directory handle of the layer's own for one call, given back at its end.
class HeldDirectory {
public:
    explicit HeldDirectory(int fd) : fd_(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~HeldDirectory() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

Dos::OpenFile* Dos::openFileOf(std::uint16_t handle) {
    if (handle >= files_.size() || files_[handle].fd < 0) return nullptr;
    return &files_[handle];
}

DosResult<std::uint16_t> Dos::newHandle(int fd, std::uint8_t drive, bool writable, bool written,
                                        std::string_view hostName) {
    for (std::size_t handle = 5; handle < handleLimit; ++handle) {
        if (handle == files_.size()) files_.emplace_back();
        if (files_[handle].fd < 0) {
            files_[handle] = OpenFile{};
            files_[handle].fd = fd;
            files_[handle].drive = drive;
            files_[handle].writable = writable;
            files_[handle].written = written;
            files_[handle].hostName = hostName;
            return dosSuccess(static_cast<std::uint16_t>(handle));
        }
    }
    ::close(fd);
    return dosFailure<std::uint16_t>(dos_error::tooManyOpenFiles);
}

DosResult<std::uint16_t> Dos::openForWriting(const Resolved& target, const std::string& hostName,
                                             bool makeNew) {
    if (resolvedPathHook_) resolvedPathHook_();
    const int flags =
        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (makeNew ? O_EXCL : 0);
    int fd = -1;
    int fault = withDeviceRetry(target.drive, true, [&] {
        fd = openAt(target.parent.fd, hostName.c_str(), flags, 0666);
        return fd < 0 ? errno : 0;
    });
    if (fault == EEXIST) return dosFailure<std::uint16_t>(dos_error::fileExists);
    // ELOOP: a link took the file's place since it was resolved.
    if (fault == ELOOP) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    // A file made now is the program's whatever the host's umask gives it; one that was there
    // is checked again, in case another took its place since it was resolved.
    if (!openedRegularFile(fd, !makeNew)) {
        ::close(fd);
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    }
    if (!makeNew && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        return dosFailure<std::uint16_t>(errorFor(error, true));
    }
    hostChanged();
    return newHandle(fd, target.drive, true, true, hostName);
}

DosResult<std::uint16_t> Dos::createFile(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::uint16_t>(resolved.error);
    const Resolved& target = resolved.value;
    if (target.name.empty()) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (target.entry) {
        // Creating over an existing file empties it, unless DOS would call it read-only (that
        // is checked once it is open, before anything is emptied). A link is never written
        // through: its target may lie anywhere.
        if (target.entry->kind != EntryKind::File)
            return dosFailure<std::uint16_t>(dos_error::accessDenied);
        return openForWriting(target, target.entry->hostName, false);
    }
    // A new file gets the name the program gave, in upper case; only 8.3 names are made.
    if (!isValidShortName(target.name)) return dosFailure<std::uint16_t>(dos_error::pathNotFound);
    // A host entry of that name that DOS does not list under it (a name whose clash gave it an
    // alias, a dangling link, a socket) is never opened in the new file's place: emptying it
    // would lose a file the program did not name, and a link could lead off the drive.
    DosResult<std::uint16_t> made = openForWriting(target, target.name, true);
    if (made.error == dos_error::fileExists &&
        !hostFileInTheWay(target.parent.fd, target.name.c_str()))
        made.error = dos_error::accessDenied;
    return made;
}

DosResult<std::uint16_t> Dos::createNewFile(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::uint16_t>(resolved.error);
    const Resolved& target = resolved.value;
    if (target.name.empty()) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (target.entry) return dosFailure<std::uint16_t>(dos_error::fileExists);
    if (!isValidShortName(target.name)) return dosFailure<std::uint16_t>(dos_error::pathNotFound);
    return openForWriting(target, target.name, true);
}

bool Dos::nameIsFree(const NameMap& names, std::string_view shortName) const {
    if (names.find(shortName) != NameMap::none) return false;
    for (std::uint32_t i = 0; i < names.size(); ++i)
        if (upperAscii(names.hostName(i)) == shortName) return false;
    return true;
}

DosResult<TemporaryFile> Dos::createTemporaryFile(std::string_view directory) {
    std::string base(directory);
    if (!base.empty() && base.back() != '\\' && base.back() != ':') base += '\\';
    // 26^8 names: a name that is taken is met again only by a directory of billions of them.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string name(8, 'A');
        for (char& letter : name) {
            // splitmix64, one step per letter
            std::uint64_t z = (temporaryNameState_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            letter = static_cast<char>('A' + (z ^ (z >> 31)) % 26);
        }
        DosResult<Resolved> resolved = resolve(base + name, false);
        if (resolved.carry()) return dosFailure<TemporaryFile>(resolved.error);
        const Resolved& target = resolved.value;
        bool settled = false;
        DosResult<std::shared_ptr<const NameMap>> names =
            namesOf(target.drive, target.parent, settled, false);
        if (names.carry()) return dosFailure<TemporaryFile>(names.error);
        if (target.entry || !nameIsFree(*names.value, name)) continue;
        DosResult<std::uint16_t> made = openForWriting(target, name, true);
        if (made.error == dos_error::fileExists) continue; // taken since it was looked at
        if (made.carry()) return dosFailure<TemporaryFile>(made.error);
        return dosSuccess(TemporaryFile{made.value, base + name});
    }
    return dosFailure<TemporaryFile>(dos_error::accessDenied);
}

DosResult<std::uint16_t> Dos::openFile(std::string_view path, std::uint8_t mode) {
    std::uint8_t access = mode & 0x07;
    if (access > open_mode::readWrite)
        return dosFailure<std::uint16_t>(dos_error::invalidAccessCode);
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::uint16_t>(resolved.error);
    const Resolved& target = resolved.value;
    if (!target.entry) return dosFailure<std::uint16_t>(dos_error::fileNotFound);
    if (target.entry->kind == EntryKind::Directory)
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    const int directory = target.parent.fd;
    const char* hostName = target.entry->hostName.c_str();
    const bool writable = access != open_mode::readOnly;
    int flags = access == open_mode::readOnly    ? O_RDONLY
                : access == open_mode::writeOnly ? O_WRONLY
                                                 : O_RDWR;
    if (writable) {
        // Read through a link, as the file it stands for, but never written through one. A
        // read-only file is refused once open (opening it changes nothing).
        if (target.entry->kind == EntryKind::FileLink)
            return dosFailure<std::uint16_t>(dos_error::accessDenied);
        flags |= O_NOFOLLOW;
    }
    if (resolvedPathHook_) resolvedPathHook_();
    int fd = -1;
    // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open.
    int fault = withDeviceRetry(target.drive, false, [&] {
        fd = openAt(directory, hostName, flags | O_CLOEXEC | O_NONBLOCK);
        return fd < 0 ? errno : 0;
    });
    if (fault == ELOOP && writable) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    if (!openedRegularFile(fd, writable)) {
        ::close(fd);
        return dosFailure<std::uint16_t>(dos_error::accessDenied);
    }
    return newHandle(fd, target.drive, writable, false, target.entry->hostName);
}

void Dos::stampWithClock(OpenFile& file) {
    // A PC dates what it writes by its own clock when the file is closed or committed.
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    clock_.now(seconds, nanoseconds);
    timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                         {static_cast<time_t>(seconds), nanoseconds}};
    ::futimens(file.fd, times);
    file.written = false;
    hostChanged();
}

DosStatus Dos::closeFile(std::uint16_t handle) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr || handle < 5) return DosStatus{dos_error::invalidHandle};
    if (file->written) stampWithClock(*file);
    const std::uint8_t drive = file->drive;
    int result = ::close(file->fd);
    int error = errno;
    trace(HostCall::Close, file->hostName);
    *file = OpenFile{};
    if (result != 0 && error == EIO) {
        // Data that could not be written back at the close: a write fault on that drive.
        raiseCriticalError(CriticalError{drive, critical_code::writeFault, true});
        return DosStatus{dos_error::failedOnCriticalError};
    }
    return DosStatus{};
}

DosResult<std::uint16_t> Dos::readFile(std::uint16_t handle, std::uint8_t* buffer,
                                       std::uint16_t count) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint16_t>(dos_error::invalidHandle);
    if (handle >= 5) return readHandle(*file, buffer, count);
    // The standard devices: as the host gives them.
    std::size_t done = 0;
    std::uint64_t deviceReads = 0;
    int fault = withDeviceRetry(file->drive, false, [&] {
        return readAt(file->fd, std::nullopt, buffer, count, done, deviceReads);
    });
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    return dosSuccess(static_cast<std::uint16_t>(done));
}

// A file's reads come from what was read ahead while it holds the bytes; a read that starts where
// the last one ended and is smaller than the read-ahead takes the next block first. Every result
// is what reading the host file there and then gives: the layer keeps the position itself, reads
// the host at that position, and drops what it read ahead whenever it writes anything (see
// hostChanged). A change made to the file by another program shows once the bytes read ahead
// are used up, as it did with DOS's own disk buffers.
DosResult<std::uint16_t> Dos::readHandle(OpenFile& file, std::uint8_t* buffer,
                                         std::uint16_t count) {
    std::size_t done = 0;
    auto fromBuffer = [&] {
        if (file.bufferLength == 0 || file.position < file.bufferStart ||
            file.position >= file.bufferStart + file.bufferLength)
            return;
        std::size_t offset = static_cast<std::size_t>(file.position - file.bufferStart);
        std::size_t take = std::min<std::size_t>(count - done, file.bufferLength - offset);
        std::memcpy(buffer + done, file.buffer.get() + offset, take);
        done += take;
        file.position += take;
    };
    fromBuffer();
    bool answered = done == count;
    if (!answered && file.position == file.lastReadEnd && count - done < readAheadBytes) {
        if (!file.buffer) file.buffer = std::make_unique<std::uint8_t[]>(readAheadBytes);
        std::size_t got = 0;
        int error = readAt(file.fd, file.position, file.buffer.get(), readAheadBytes, got,
                           hostReads_.fileReads);
        // A failure beyond the bytes asked for is not this read's: DOS would report it later.
        if (error == 0 || got >= count - done) {
            file.bufferStart = file.position;
            file.bufferLength = static_cast<std::uint32_t>(got);
            fromBuffer();
            answered = true; // what the block could not give lies past the end of the file
        } else {
            file.bufferLength = 0;
        }
    }
    if (!answered) {
        std::size_t direct = 0;
        int fault = withDeviceRetry(file.drive, false, [&] {
            return readAt(file.fd, file.position, buffer + done, count - done, direct,
                          hostReads_.fileReads);
        });
        file.position += direct;
        done += direct;
        if (fault != 0) {
            file.lastReadEnd = file.position;
            return dosFailure<std::uint16_t>(errorFor(fault, true));
        }
    }
    file.lastReadEnd = file.position;
    return dosSuccess(static_cast<std::uint16_t>(done));
}

void Dos::hostChanged() {
    for (std::size_t handle = 5; handle < files_.size(); ++handle)
        files_[handle].bufferLength = 0;
    if (readAhead_ && readAhead_->forkedAway()) stopReadAhead();
    if (readAhead_) readAhead_->invalidate();
}

DosResult<std::uint16_t> Dos::writeFile(std::uint16_t handle, const std::uint8_t* buffer,
                                        std::uint16_t count) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint16_t>(dos_error::invalidHandle);
    if (handle >= 5 && !file->writable) return dosFailure<std::uint16_t>(dos_error::accessDenied);
    if (handle >= 5) hostChanged();
    // The standard devices are written where the host has them; files at the layer's position.
    const bool device = handle < 5;
    if (count == 0) {
        // A write of no bytes sets the file's length to the current position.
        off_t position =
            device ? ::lseek(file->fd, 0, SEEK_CUR) : static_cast<off_t>(file->position);
        if (position < 0 || ::ftruncate(file->fd, position) != 0)
            return dosFailure<std::uint16_t>(errorFor(errno, true));
        file->written = true;
        return dosSuccess<std::uint16_t>(0);
    }
    std::size_t done = 0;
    int fault = withDeviceRetry(file->drive, true, [&] {
        while (done < count) {
            ssize_t put = device ? ::write(file->fd, buffer + done, count - done)
                                 : ::pwrite(file->fd, buffer + done, count - done,
                                            static_cast<off_t>(file->position + done));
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
    if (!device) {
        file->position += done;
        file->written = true;
        trace(HostCall::Write, file->hostName);
    }
    if (fault != 0) return dosFailure<std::uint16_t>(errorFor(fault, true));
    return dosSuccess(static_cast<std::uint16_t>(done));
}

DosStatus Dos::deleteFile(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    if (!target.entry) return DosStatus{dos_error::fileNotFound};
    if (target.entry->kind == EntryKind::Directory) return DosStatus{dos_error::accessDenied};
    const int directory = target.parent.fd;
    const char* hostName = target.entry->hostName.c_str();
    // DOS refuses to delete a read-only file, whoever runs the program; a link is read-only
    // when the file it stands for is, and deleting it takes the link away.
    struct stat st {};
    if (::fstatat(directory, hostName, &st, 0) == 0 && readOnly(st))
        return DosStatus{dos_error::accessDenied};
    if (resolvedPathHook_) resolvedPathHook_();
    int fault = withDeviceRetry(
        target.drive, true, [&] { return ::unlinkat(directory, hostName, 0) == 0 ? 0 : errno; });
    if (fault != 0) return DosStatus{errorFor(fault, true)};
    trace(HostCall::Delete, hostName);
    temporaryGone(directory, target.entry->hostName);
    hostChanged();
    return DosStatus{};
}

DosStatus Dos::renameFile(std::string_view from, std::string_view to) {
    DosResult<Resolved> source = resolve(from, false);
    if (source.carry()) return DosStatus{source.error};
    if (!source.value.entry) return DosStatus{dos_error::fileNotFound};
    if (source.value.entry->kind == EntryKind::Directory) return DosStatus{dos_error::accessDenied};
    // Resolving the new name may let go of the directories the old one went through.
    HeldDirectory sourceDirectory(source.value.parent.fd);
    if (sourceDirectory.fd() < 0) return DosStatus{errorFor(errno, false)};
    const std::string sourceName = source.value.entry->hostName;
    struct stat sourceAt {};
    if (::fstat(sourceDirectory.fd(), &sourceAt) != 0) return DosStatus{errorFor(errno, false)};

    DosResult<Resolved> target = resolve(to, false);
    if (target.carry()) return DosStatus{target.error};
    if (target.value.drive != source.value.drive) return DosStatus{dos_error::notSameDevice};
    if (target.value.name.empty()) return DosStatus{dos_error::accessDenied};
    const int targetDirectory = target.value.parent.fd;
    std::string targetName;
    if (target.value.entry) {
        // The file of the new name keeps its host name; only a file is replaced, and never a
        // read-only one. Replacing a link replaces the link, not what it points to.
        if (target.value.entry->kind == EntryKind::Directory)
            return DosStatus{dos_error::accessDenied};
        targetName = target.value.entry->hostName;
        struct stat targetAt {};
        if (targetName == sourceName && ::fstat(targetDirectory, &targetAt) == 0 &&
            targetAt.st_dev == sourceAt.st_dev && targetAt.st_ino == sourceAt.st_ino)
            return DosStatus{};
        struct stat st {};
        if (::fstatat(targetDirectory, targetName.c_str(), &st, 0) == 0 && readOnly(st))
            return DosStatus{dos_error::accessDenied};
    } else {
        if (!isValidShortName(target.value.name)) return DosStatus{dos_error::pathNotFound};
        targetName = target.value.name;
    }
    // As with create, a host entry DOS does not list under the new name is never replaced.
    const bool replace = target.value.entry.has_value();
    if (resolvedPathHook_) resolvedPathHook_();
    int fault = withDeviceRetry(target.value.drive, true, [&] {
        if (replace)
            return ::renameat(sourceDirectory.fd(), sourceName.c_str(), targetDirectory,
                              targetName.c_str()) == 0
                       ? 0
                       : errno;
        return renameWithoutReplacing(sourceDirectory.fd(), sourceName.c_str(), targetDirectory,
                                      targetName.c_str());
    });
    if (fault == EEXIST && hostFileInTheWay(targetDirectory, targetName.c_str()))
        return DosStatus{dos_error::fileExists};
    if (fault != 0) return DosStatus{errorFor(fault, true)};
    trace(HostCall::Rename, sourceName, targetName);
    temporaryGone(sourceDirectory.fd(), sourceName);
    hostChanged();
    // The new name on the disk before the call returns. The file has its name whatever the sync
    // says, so a failed sync fails nothing: the caller would tell of a file not written.
    syncDirectory(targetDirectory);
    struct stat targetAt {};
    if (::fstat(targetDirectory, &targetAt) == 0 &&
        (targetAt.st_dev != sourceAt.st_dev || targetAt.st_ino != sourceAt.st_ino))
        syncDirectory(sourceDirectory.fd());
    trace(HostCall::DirectorySync, targetName);
    return DosStatus{};
}

DosResult<std::uint32_t> Dos::seekFile(std::uint16_t handle, std::uint8_t origin,
                                       std::uint32_t offset) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return dosFailure<std::uint32_t>(dos_error::invalidHandle);
    const std::int64_t distance =
        origin == seek_origin::start ? static_cast<std::int64_t>(offset)
                                     : static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
    if (origin > seek_origin::end) return dosFailure<std::uint32_t>(dos_error::invalidFunction);
    std::int64_t position = 0;
    if (handle < 5) {
        const int whence = origin == seek_origin::start     ? SEEK_SET
                           : origin == seek_origin::current ? SEEK_CUR
                                                            : SEEK_END;
        position = ::lseek(file->fd, static_cast<off_t>(distance), whence);
        if (position < 0) return dosFailure<std::uint32_t>(dos_error::invalidFunction);
    } else {
        std::int64_t from = 0;
        if (origin == seek_origin::current) from = static_cast<std::int64_t>(file->position);
        if (origin == seek_origin::end) {
            struct stat st {};
            if (::fstat(file->fd, &st) != 0)
                return dosFailure<std::uint32_t>(dos_error::invalidFunction);
            from = st.st_size;
        }
        position = from + distance;
        // As the host's lseek: a place before the start is refused and the position stays.
        if (position < 0) return dosFailure<std::uint32_t>(dos_error::invalidFunction);
        file->position = static_cast<std::uint64_t>(position);
    }
    // Beyond what the DOS call returns the position still moved, as on the host.
    if (position > static_cast<std::int64_t>(0xFFFFFFFFu))
        return dosFailure<std::uint32_t>(dos_error::invalidFunction);
    return dosSuccess(static_cast<std::uint32_t>(position));
}

DosStatus Dos::commitFile(std::uint16_t handle) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr) return DosStatus{dos_error::invalidHandle};
    if (handle < 5) return DosStatus{}; // a device holds nothing back
    if (file->written) stampWithClock(*file);
    int fault = withDeviceRetry(file->drive, true, [&] {
        while (::fsync(file->fd) != 0) {
            if (errno == EINTR) continue;
            // A file system that keeps nothing back has nothing to sync.
            return errno == EINVAL ? 0 : errno;
        }
        return 0;
    });
    trace(HostCall::FileSync, file->hostName);
    if (fault != 0) return DosStatus{errorFor(fault, true)};
    return DosStatus{};
}

namespace {

// A lock of a region by the open file description, which goes with its last close and with the
// process, and which another open of the file meets even in the same process; without such locks,
// flock, of the whole file.
int lockRegion(int fd, bool lock, std::uint32_t offset, std::uint32_t length) {
#ifdef F_OFD_SETLK
    struct flock region {};
    region.l_type = lock ? F_WRLCK : F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(offset);
    region.l_len = static_cast<off_t>(length);
    while (::fcntl(fd, F_OFD_SETLK, &region) != 0) {
        if (errno == EINTR) continue;
        return errno;
    }
    return 0;
#else
    (void)offset;
    (void)length;
    while (::flock(fd, lock ? LOCK_EX | LOCK_NB : LOCK_UN) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
    return 0;
#endif
}

} // namespace

DosStatus Dos::lockFileRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr || handle < 5) return DosStatus{dos_error::invalidHandle};
    if (!file->writable) return DosStatus{dos_error::accessDenied};
    const int error = lockRegion(file->fd, true, offset, length);
    if (error == EAGAIN || error == EACCES) return DosStatus{dos_error::lockViolation};
    if (error != 0) return DosStatus{errorFor(error, true)};
    // The holder before deleted the file after this one opened it: a lock of a file that has no
    // name any more keeps no one out.
    struct stat st {};
    if (::fstat(file->fd, &st) == 0 && st.st_nlink == 0) {
        lockRegion(file->fd, false, offset, length);
        return DosStatus{dos_error::fileNotFound};
    }
    return DosStatus{};
}

DosStatus Dos::unlockFileRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
    OpenFile* file = openFileOf(handle);
    if (file == nullptr || handle < 5) return DosStatus{dos_error::invalidHandle};
    const int error = lockRegion(file->fd, false, offset, length);
    if (error != 0) return DosStatus{errorFor(error, true)};
    return DosStatus{};
}

DosStatus Dos::markTemporary(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    if (!target.entry || target.entry->kind != EntryKind::File)
        return DosStatus{dos_error::fileNotFound};
    struct stat at {};
    if (::fstat(target.parent.fd, &at) != 0) return DosStatus{errorFor(errno, false)};
    const int slot = temporary_files::add(target.parent.fd, target.entry->hostName.c_str());
    if (slot < 0) return DosStatus{dos_error::tooManyOpenFiles};
    temporaries_.push_back(MarkedTemporary{slot, static_cast<std::uint64_t>(at.st_dev),
                                           static_cast<std::uint64_t>(at.st_ino),
                                           target.entry->hostName});
    return DosStatus{};
}

void Dos::unmarkTemporary(std::string_view path) {
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry() || !resolved.value.entry) return;
    temporaryGone(resolved.value.parent.fd, resolved.value.entry->hostName);
}

void Dos::temporaryGone(int directoryFd, const std::string& hostName) {
    if (temporaries_.empty()) return;
    struct stat at {};
    if (::fstat(directoryFd, &at) != 0) return;
    std::erase_if(temporaries_, [&](const MarkedTemporary& marked) {
        const bool gone = marked.hostName == hostName &&
                          marked.directoryDevice == static_cast<std::uint64_t>(at.st_dev) &&
                          marked.directoryInode == static_cast<std::uint64_t>(at.st_ino);
        if (gone) temporary_files::forget(marked.slot);
        return gone;
    });
}

void Dos::deleteTemporaries() {
    for (const MarkedTemporary& marked : temporaries_)
        temporary_files::removeFile(marked.slot);
    temporaries_.clear();
}

void Dos::trace(HostCall call, std::string_view name, std::string_view newName) const {
    if (hostCallTrace_)
        hostCallTrace_(HostCallTrace{call, std::string(name), std::string(newName)});
}

DosResult<std::vector<HostEntry>> Dos::hostEntriesNamed(std::string_view path) {
    using Result = DosResult<std::vector<HostEntry>>;
    DosResult<Resolved> resolved = resolve(path, false);
    if (resolved.carry()) return dosFailure<std::vector<HostEntry>>(resolved.error);
    const Resolved& target = resolved.value;
    std::vector<HostEntry> entries;
    if (target.name.empty()) return Result{entries, dos_error::none};
    bool settled = false;
    DosResult<std::shared_ptr<const NameMap>> names =
        namesOf(target.drive, target.parent, settled, false);
    if (names.carry()) return dosFailure<std::vector<HostEntry>>(names.error);
    for (std::uint32_t i = 0; i < names.value->size(); ++i) {
        if (upperAscii(names.value->hostName(i)) != target.name) continue;
        HostEntry entry;
        entry.hostName = names.value->hostName(i);
        entry.kind = hostEntryKind(target.parent.fd, names.value->hostNameText(i), entry.readOnly);
        entries.push_back(std::move(entry));
    }
    return Result{std::move(entries), dos_error::none};
}

} // namespace snt
