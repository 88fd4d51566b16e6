// DOS paths on the host. A path is resolved from the drive's root one component at a time, each
// directory opened relative to the one before it without following a link, so that nothing the
// program opens or creates can lie outside its drive's root, whatever another process does to the
// tree meanwhile. The directories of the last path resolved on a drive stay open: the next path
// mostly shares all but its last component, and each directory kept is checked against its
// parent's stamp before it is used again.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/ascii.h"
#include "shell/platform/dos.h"
#include "shell/platform/short_name.h"

namespace snt {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isWildcard(char c) {
    return c == '*' || c == '?';
}

std::string joinHost(const std::string& directory, std::string_view name) {
    if (name.empty()) return directory;
    std::string joined = directory;
    if (joined != "/") joined += '/';
    joined += name;
    return joined;
}

void appendRelative(std::string& path, std::string_view name) {
    if (!path.empty()) path += '/';
    path += name;
}

constexpr int directoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

DosResult<Dos::ParsedPath> Dos::parsePath(std::string_view path, bool wildcardsInLast) const {
    ParsedPath parsed;
    parsed.drive = currentDrive_;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = toUpperAscii(path[0]);
        if (letter < 'A' || letter > 'Z') return dosFailure<ParsedPath>(dos_error::invalidDrive);
        parsed.drive = static_cast<std::uint8_t>(letter - 'A');
        path.remove_prefix(2);
    }
    if (!settings_.drives[parsed.drive].mapped)
        return dosFailure<ParsedPath>(dos_error::invalidDrive);

    // DOS paths of any length are taken: a deep host tree gives paths far longer than DOS's 64
    // characters.
    std::string_view current;
    if (path.empty() || !isSeparator(path[0]))
        current = currentDirectories_[parsed.drive]; // relative to the drive's current directory
    else
        path.remove_prefix(1);
    // Each component of the current directory, then of the path; an empty one (A\\B, or a
    // separator at the end) makes a bad path.
    auto add = [&](std::string_view component, bool last) -> bool {
        if (component.empty()) return false;
        if (component == ".") return true;
        if (component == "..") {
            if (!parsed.components.empty()) parsed.components.pop_back(); // never above the root
            return true;
        }
        // As DOS does, a longer name is cut to 8 + 3 characters before it is used.
        const bool patternAllowed = wildcardsInLast && last;
        std::size_t dot = component.find('.');
        std::string_view base = component.substr(0, dot);
        std::string_view extension =
            dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
        if (base.size() > 8) base = base.substr(0, 8);
        if (extension.size() > 3) extension = extension.substr(0, 3);
        if (base.empty()) return false;
        char name[12];
        std::size_t length = 0;
        auto put = [&](std::string_view part) {
            for (char c : part) {
                const char upper = toUpperAscii(c);
                if (!isShortNameCharacter(upper) && !(patternAllowed && isWildcard(upper)))
                    return false;
                name[length++] = upper;
            }
            return true;
        };
        if (!put(base)) return false;
        if (dot != std::string_view::npos && !extension.empty()) {
            name[length++] = '.';
            if (!put(extension)) return false;
        }
        parsed.components.emplace_back(name, length);
        return true;
    };
    parsed.components.reserve(16);
    for (std::size_t start = 0; start < current.size();) {
        std::size_t end = current.find('\\', start);
        if (end == std::string_view::npos) end = current.size();
        if (!add(current.substr(start, end - start), false))
            return dosFailure<ParsedPath>(dos_error::pathNotFound);
        start = end + 1;
    }
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const bool trailing = end + 1 == path.size(); // a separator at the very end
        if (!add(path.substr(start, end - start), end == path.size()) ||
            (trailing && !add(std::string_view(), true)))
            return dosFailure<ParsedPath>(dos_error::pathNotFound);
        start = end + 1;
    }
    return dosSuccess(parsed);
}

bool Dos::driveReady(std::uint8_t drive) {
    const DriveMapping& mapping = settings_.drives[drive];
    if (mapping.type != DriveType::Removable) return true;
    while (true) {
        struct stat st {};
        if (::stat(mapping.hostRoot.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        CriticalError error{drive, critical_code::notReady, true};
        if (raiseCriticalError(error) != CriticalAnswer::Retry) return false;
    }
}

// --- directories held open ----------------------------------------------------------------------

void Dos::closeDirectories(DriveHandles& handles, std::size_t fromLevel) {
    for (std::size_t i = fromLevel; i < handles.path.size(); ++i)
        ::close(handles.path[i].fd);
    if (fromLevel < handles.path.size()) handles.path.resize(fromLevel);
}

void Dos::releaseDirectories(int keep) {
    auto letGo = [&](int fd) {
        if (fd < 0) return;
        if (fd == keep)
            looseDirectories_.push_back(fd);
        else
            ::close(fd);
    };
    for (DriveHandles& handles : driveHandles_) {
        for (OpenDirectory& level : handles.path)
            letGo(level.fd);
        handles.path.clear();
        letGo(handles.rootFd);
        handles.rootFd = -1;
    }
    directoriesReleased_ = true;
}

int Dos::openAt(int directoryFd, const char* name, int flags, unsigned mode) {
    int fd = ::openat(directoryFd, name, flags, static_cast<mode_t>(mode));
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        releaseDirectories(directoryFd);
        fd = ::openat(directoryFd, name, flags, static_cast<mode_t>(mode));
    }
    return fd;
}

DosResult<Dos::DirectoryRef> Dos::openRoot(std::uint8_t drive) {
    for (int fd : looseDirectories_)
        ::close(fd);
    looseDirectories_.clear();
    directoriesReleased_ = false;

    DriveHandles& handles = driveHandles_[drive];
    const std::string& root = settings_.drives[drive].hostRoot;
    struct stat st {};
    int fault = withDeviceRetry(drive, false, [&] {
        if (::stat(root.c_str(), &st) != 0) return errno;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    });
    if (fault == 0 && handles.rootFd >= 0 &&
        static_cast<std::uint64_t>(st.st_dev) == handles.rootDevice &&
        static_cast<std::uint64_t>(st.st_ino) == handles.rootInode)
        return dosSuccess(DirectoryRef{handles.rootFd, stampOf(st), {}, true, false});

    // Another directory stands there now (a medium changed, say): start from it afresh.
    closeDirectories(handles, 0);
    if (handles.rootFd >= 0) ::close(handles.rootFd);
    handles.rootFd = -1;
    if (fault != 0) return dosFailure<DirectoryRef>(errorFor(fault, false));
    int fd = -1;
    fault = withDeviceRetry(drive, false, [&] {
        fd = openAt(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        if (::fstat(fd, &st) == 0) return 0;
        int error = errno;
        ::close(fd);
        return error;
    });
    if (fault != 0) return dosFailure<DirectoryRef>(errorFor(fault, false));
    handles.rootFd = fd;
    handles.rootDevice = static_cast<std::uint64_t>(st.st_dev);
    handles.rootInode = static_cast<std::uint64_t>(st.st_ino);
    return dosSuccess(DirectoryRef{fd, stampOf(st), {}, true, true});
}

DosResult<std::shared_ptr<const NameMap>> Dos::namesOf(std::uint8_t drive, const DirectoryRef& at,
                                                       bool& settled, bool directoriesSuffice) {
    using Result = DosResult<std::shared_ptr<const NameMap>>;
    if (std::shared_ptr<const NameMap> known = directoryMemo_.find(at.stamp, directoriesSuffice)) {
        settled = true;
        return dosSuccess(known);
    }
    // Taken before the names are read: never later than the reading.
    const std::int64_t readSeconds = hostSecondsNow();
    std::shared_ptr<NameMap> names;
    int fault = withDeviceRetry(drive, false, [&] {
        names = std::make_shared<NameMap>();
        return readNameMap(at.fd, *names);
    });
    ++hostReads_.nameMaps;
    if (fault != 0) return dosFailure<std::shared_ptr<const NameMap>>(errorFor(fault, false));
    settled = namesSettled(at.stamp, readSeconds);
    directoryMemo_.remember(at.stamp, names, readSeconds);
    return Result{std::move(names), dos_error::none};
}

std::optional<Dos::EntryKind> Dos::entryKind(int directoryFd, const char* hostName) const {
    struct stat st {};
    if (::fstatat(directoryFd, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    // A link to a file is listed as the file; any other link, and anything else, is not.
    if (S_ISLNK(st.st_mode) && ::fstatat(directoryFd, hostName, &st, 0) == 0 && S_ISREG(st.st_mode))
        return EntryKind::FileLink;
    return std::nullopt;
}

DosResult<Dos::DirectoryRef> Dos::openDirectory(std::uint8_t drive,
                                                const std::vector<std::string>& components,
                                                std::size_t count, std::string* relative) {
    DosResult<DirectoryRef> root = openRoot(drive);
    if (root.carry()) return root;
    DriveHandles& handles = driveHandles_[drive];
    DirectoryRef at = root.value;
    for (std::size_t i = 0; i < count; ++i) {
        const bool keep = !directoriesReleased_;
        if (keep && i < handles.path.size()) {
            OpenDirectory& level = handles.path[i];
            struct stat st {};
            if (level.trusted && level.shortName == components[i] &&
                level.parentStamp == at.stamp && ::fstat(level.fd, &st) == 0) {
                if (relative != nullptr) appendRelative(*relative, level.hostName);
                at = DirectoryRef{level.fd, stampOf(st), at.stamp, false, false};
                continue;
            }
            closeDirectories(handles, i);
        }
        bool settled = false;
        DosResult<std::shared_ptr<const NameMap>> names = namesOf(drive, at, settled, true);
        if (names.carry()) return dosFailure<DirectoryRef>(names.error);
        std::uint32_t index = names.value->find(components[i]);
        if (index == NameMap::none) return dosFailure<DirectoryRef>(dos_error::pathNotFound);
        const char* hostName = names.value->hostNameText(index);
        int fd = -1;
        struct stat st {};
        int fault = withDeviceRetry(drive, false, [&] {
            // Never through a link: a link to a directory is not listed, and one put in a
            // directory's place since it was listed leads nowhere.
            fd = openAt(at.fd, hostName, directoryOpenFlags);
            if (fd < 0) return errno;
            if (::fstat(fd, &st) == 0) return 0;
            int error = errno;
            ::close(fd);
            return error;
        });
        // As before: a component that is gone, is no directory or is a link is a path not
        // found.
        if (fault == ENOENT || fault == ENOTDIR || fault == ELOOP)
            return dosFailure<DirectoryRef>(dos_error::pathNotFound);
        if (fault != 0) return dosFailure<DirectoryRef>(errorFor(fault, false));
        if (relative != nullptr) appendRelative(*relative, hostName);
        if (!directoriesReleased_) {
            handles.path.push_back(OpenDirectory{components[i], hostName, fd, at.stamp, settled});
        } else {
            // Short of file handles: only the directory reached is held, for this call.
            for (int loose : looseDirectories_)
                ::close(loose);
            looseDirectories_.assign(1, fd);
        }
        at = DirectoryRef{fd, stampOf(st), at.stamp, false, true};
    }
    if (!directoriesReleased_) closeDirectories(handles, count);
    return dosSuccess(at);
}

DosResult<Dos::Resolved> Dos::resolve(std::string_view path, bool wildcardsInLast,
                                      bool wantRelative) {
    DosResult<ParsedPath> parsed = parsePath(path, wildcardsInLast);
    if (parsed.carry()) return dosFailure<Resolved>(parsed.error);
    Resolved resolved;
    resolved.drive = parsed.value.drive;
    if (!driveReady(resolved.drive)) return dosFailure<Resolved>(dos_error::failedOnCriticalError);
    std::vector<std::string>& components = parsed.value.components;
    if (components.empty()) {
        // The root itself: no last component.
        DosResult<DirectoryRef> root = openRoot(resolved.drive);
        if (root.carry()) return dosFailure<Resolved>(root.error);
        resolved.parent = root.value;
        return dosSuccess(std::move(resolved));
    }
    DosResult<DirectoryRef> parent =
        openDirectory(resolved.drive, components, components.size() - 1,
                      wantRelative ? &resolved.parentRelative : nullptr);
    if (parent.carry()) return dosFailure<Resolved>(parent.error);
    resolved.parent = parent.value;
    resolved.name = components.back();
    // A search lists the directory itself; other calls look the name up in the name map. Only
    // what a search would list counts as there (a file, a link to a file, a directory), as
    // before: a FIFO, a dangling link or a link to a directory under that name is not found.
    if (!wildcardsInLast) {
        bool settled = false;
        DosResult<std::shared_ptr<const NameMap>> names =
            namesOf(resolved.drive, resolved.parent, settled, false);
        if (names.carry()) return dosFailure<Resolved>(names.error);
        std::uint32_t index = names.value->find(resolved.name);
        if (index != NameMap::none) {
            const char* hostName = names.value->hostNameText(index);
            if (std::optional<EntryKind> kind = entryKind(resolved.parent.fd, hostName))
                resolved.entry = Entry{hostName, *kind};
        }
    }
    return dosSuccess(std::move(resolved));
}

std::optional<std::string> Dos::hostPathOf(std::string_view dosPath) {
    DosResult<Resolved> resolved = resolve(dosPath, false, true);
    if (resolved.carry()) return std::nullopt;
    const Resolved& target = resolved.value;
    std::string directory =
        joinHost(settings_.drives[target.drive].hostRoot, target.parentRelative);
    if (target.name.empty()) return directory;
    if (!target.entry) return std::nullopt;
    return joinHost(directory, target.entry->hostName);
}

bool Dos::isHostDirectory(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> Dos::dosPathOf(const std::string& hostPath) {
    char resolved[PATH_MAX];
    std::string real = ::realpath(hostPath.c_str(), resolved) != nullptr ? resolved : hostPath;
    int best = -1;
    std::size_t bestLength = 0;
    for (int d = 0; d < 26; ++d) {
        const DriveMapping& mapping = settings_.drives[d];
        if (!mapping.mapped) continue;
        const std::string& root = mapping.hostRoot;
        bool inside = root == "/" || real == root ||
                      (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                       real[root.size()] == '/');
        if (inside && (best < 0 || root.size() > bestLength)) {
            best = d;
            bestLength = root.size();
        }
    }
    if (best < 0) return std::nullopt;
    std::string dos = std::string(1, static_cast<char>('A' + best)) + ":\\";
    const std::string& root = settings_.drives[best].hostRoot;
    std::string rest = real.substr(root == "/" ? 1 : std::min(real.size(), root.size() + 1));
    if (rest.empty()) return dos;

    int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return std::nullopt;
    std::optional<std::string> result = dos;
    std::size_t start = 0;
    bool first = true;
    while (result && start < rest.size()) {
        std::size_t end = rest.find('/', start);
        std::string component = rest.substr(start, end == std::string::npos ? end : end - start);
        if (!component.empty()) {
            struct stat st {};
            std::shared_ptr<const NameMap> names;
            const bool stamped = ::fstat(directory, &st) == 0;
            if (stamped) names = directoryMemo_.find(stampOf(st));
            if (names == nullptr) {
                auto read = std::make_shared<NameMap>();
                const std::int64_t readSeconds = hostSecondsNow();
                if (readNameMap(directory, *read) == 0 && stamped)
                    directoryMemo_.remember(stampOf(st), read, readSeconds);
                names = read;
            }
            // Host name to short name: a walk of the names, but only for the few host paths
            // the machine's settings give (the current directory, the host PATH).
            std::uint32_t found = NameMap::none;
            for (std::uint32_t i = 0; i < names->size() && found == NameMap::none; ++i)
                if (names->hostName(i) == component) found = i;
            if (found == NameMap::none || !entryKind(directory, component.c_str())) {
                result.reset(); // not reachable by a DOS name
                break;
            }
            if (!first) *result += '\\';
            *result += names->shortName(found).view();
            first = false;
            if (end != std::string::npos) {
                int next = ::openat(directory, component.c_str(), directoryOpenFlags);
                ::close(directory);
                directory = next;
                if (directory < 0) return std::nullopt;
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ::close(directory);
    return result;
}

} // namespace snt
