#include "shell/platform/dos.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/short_name.h"

namespace snt {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isWildcard(char c) {
    return c == '*' || c == '?';
}

std::int64_t hostSecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::string joinHost(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

} // namespace

Dos::Dos(MachineSettings settings) : settings_(std::move(settings)), clock_(settings_.clock) {
    files_.resize(5); // stdin, stdout, stderr, stdaux, stdprn
    for (int i = 0; i < 3; ++i)
        files_[i].fd = i;

    // The current drive holds the host's current directory; the deepest mapping wins.
    std::optional<std::string> current = dosPathOf(settings_.hostCurrentDirectory);
    if (current) {
        currentDrive_ = static_cast<std::uint8_t>((*current)[0] - 'A');
        currentDirectories_[currentDrive_] = current->substr(3);
    } else {
        // Outside every drive: the first mapped drive from C: on (then A:, B:), at its root.
        for (std::uint8_t d : {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                               15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 0,  1})
            if (settings_.drives[d].mapped) {
                currentDrive_ = d;
                break;
            }
    }
    buildEnvironment();
}

Dos::~Dos() {
    for (std::size_t handle = 5; handle < files_.size(); ++handle)
        if (files_[handle].fd >= 0) ::close(files_[handle].fd);
}

void Dos::setCommandTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail += ' ';
        tail += argument;
    }
    // The PSP holds at most 127 characters of command tail.
    if (tail.size() > 127) tail.resize(127);
    commandTail_ = tail;
}

void Dos::buildEnvironment() {
    if (settings_.dosPath) {
        dosPath_ = *settings_.dosPath;
    } else {
        // Y:\ first, where the program's home holds the program itself; then the host PATH
        // through the drive map; entries outside every drive are dropped.
        if (settings_.drives['Y' - 'A'].mapped) dosPath_ = "Y:\\";
        std::string hostPath = environmentValue(settings_.hostEnvironment, "PATH").value_or("");
        std::size_t start = 0;
        while (start <= hostPath.size()) {
            std::size_t end = hostPath.find(':', start);
            std::string entry =
                hostPath.substr(start, end == std::string::npos ? end : end - start);
            if (!entry.empty() && entry[0] == '/') {
                if (std::optional<std::string> dos = dosPathOf(entry)) {
                    if (!dosPath_.empty()) dosPath_ += ';';
                    dosPath_ += *dos;
                }
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    environmentBlock_.clear();
    bool pathWritten = false;
    auto append = [this](const std::string& variable) {
        environmentBlock_.insert(environmentBlock_.end(), variable.begin(), variable.end());
        environmentBlock_.push_back(0);
    };
    for (const std::string& variable : settings_.hostEnvironment) {
        if (variable.compare(0, 5, "PATH=") == 0) {
            append("PATH=" + dosPath_);
            pathWritten = true;
        } else {
            append(variable);
        }
    }
    if (!pathWritten && !dosPath_.empty()) append("PATH=" + dosPath_);
    environmentBlock_.push_back(0);
    // After the variables DOS keeps a count word and the program's own path.
    environmentBlock_.push_back(1);
    environmentBlock_.push_back(0);
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string programPath;
    if (length > 0) {
        self[length] = 0;
        programPath = dosPathOf(self).value_or("");
    }
    environmentBlock_.insert(environmentBlock_.end(), programPath.begin(), programPath.end());
    environmentBlock_.push_back(0);
}

std::optional<std::string> Dos::dosPathOf(const std::string& hostPath) {
    char resolved[4096];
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
    std::string directory = settings_.drives[best].hostRoot;
    std::string rest =
        real.substr(directory == "/" ? 1 : std::min(real.size(), directory.size() + 1));
    std::size_t start = 0;
    bool first = true;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        std::string component = rest.substr(start, end == std::string::npos ? end : end - start);
        if (!component.empty()) {
            HostListing listing = listHostDirectory(directory, ListingDetail::Names, 0);
            const HostEntry* found = nullptr;
            for (const HostEntry& entry : listing.entries)
                if (entry.hostName == component) found = &entry;
            if (found == nullptr) return std::nullopt; // not reachable by a DOS name
            if (!first) dos += '\\';
            dos += found->shortName;
            first = false;
            directory = joinHost(directory, component);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return dos;
}

// --- paths --------------------------------------------------------------------------------------

DosResult<Dos::ParsedPath> Dos::parsePath(std::string_view path, bool wildcardsInLast) const {
    ParsedPath parsed;
    parsed.drive = currentDrive_;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = path[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') return dosFailure<ParsedPath>(dos_error::invalidDrive);
        parsed.drive = static_cast<std::uint8_t>(letter - 'A');
        path.remove_prefix(2);
    }
    if (!settings_.drives[parsed.drive].mapped)
        return dosFailure<ParsedPath>(dos_error::invalidDrive);

    std::vector<std::string_view> raw;
    if (path.empty() || !isSeparator(path[0])) {
        // Relative to the drive's current directory.
        std::string_view current = currentDirectories_[parsed.drive];
        std::size_t start = 0;
        while (start < current.size()) {
            std::size_t end = current.find('\\', start);
            raw.push_back(current.substr(start, end == std::string_view::npos ? end : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    } else {
        path.remove_prefix(1);
    }
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        raw.push_back(path.substr(start, end - start));
        if (end == path.size()) break;
        start = end + 1;
        if (start == path.size()) raw.push_back(std::string_view()); // a trailing separator
    }

    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string_view component = raw[i];
        // An empty component (A\\B, or a separator at the end) makes a bad path.
        if (component.empty()) return dosFailure<ParsedPath>(dos_error::pathNotFound);
        if (component == ".") continue;
        if (component == "..") {
            if (!parsed.components.empty()) parsed.components.pop_back(); // never above the root
            continue;
        }
        // As DOS does, a longer name is cut to 8 + 3 characters before it is used.
        std::string upper = upperAscii(component);
        std::size_t dot = upper.find('.');
        std::string base = upper.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
        if (base.size() > 8) base.resize(8);
        if (extension.size() > 3) extension.resize(3);
        bool patternAllowed = wildcardsInLast && i + 1 == raw.size();
        bool valid = !base.empty();
        for (char c : base + extension)
            valid = valid && (isShortNameCharacter(c) || (patternAllowed && isWildcard(c)));
        if (!valid) return dosFailure<ParsedPath>(dos_error::pathNotFound);
        parsed.components.push_back(extension.empty() ? base : base + "." + extension);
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

DosResult<std::string> Dos::resolveDirectory(std::uint8_t drive,
                                             const std::vector<std::string>& components,
                                             std::size_t count) {
    std::string host = settings_.drives[drive].hostRoot;
    // What a network drive's server changes need not move the times we see.
    const bool useMemo = settings_.drives[drive].type != DriveType::Network;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<DirectoryMemo::Stamp> stamp;
        if (useMemo) stamp = DirectoryMemo::stampOf(host);
        if (stamp) {
            std::string hostName;
            DirectoryMemo::Lookup known =
                directoryMemo_.findSubdirectory(host, *stamp, components[i], hostName);
            if (known == DirectoryMemo::Lookup::Missing)
                return dosFailure<std::string>(dos_error::pathNotFound);
            if (known == DirectoryMemo::Lookup::Found) {
                host = joinHost(host, hostName);
                continue;
            }
        }
        HostListing listing;
        int fault = withDeviceRetry(drive, false, [&] {
            listing = listHostDirectory(host, ListingDetail::Names, 0);
            return listing.error;
        });
        if (fault != 0) return dosFailure<std::string>(errorFor(fault, false));
        if (stamp) directoryMemo_.remember(host, *stamp, listing, hostSecondsNow());
        const HostEntry* found = nullptr;
        for (const HostEntry& entry : listing.entries)
            if (entry.shortName == components[i]) found = &entry;
        if (found == nullptr || !found->directory)
            return dosFailure<std::string>(dos_error::pathNotFound);
        host = joinHost(host, found->hostName);
    }
    return dosSuccess(host);
}

DosResult<Dos::Resolved> Dos::resolve(std::string_view path, bool wildcardsInLast) {
    DosResult<ParsedPath> parsed = parsePath(path, wildcardsInLast);
    if (parsed.carry()) return dosFailure<Resolved>(parsed.error);
    Resolved resolved;
    resolved.drive = parsed.value.drive;
    if (!driveReady(resolved.drive)) return dosFailure<Resolved>(dos_error::failedOnCriticalError);
    std::vector<std::string>& components = parsed.value.components;
    if (components.empty()) {
        // The root itself: no last component.
        resolved.parentHost = settings_.drives[resolved.drive].hostRoot;
        return dosSuccess(resolved);
    }
    DosResult<std::string> parent =
        resolveDirectory(resolved.drive, components, components.size() - 1);
    if (parent.carry()) return dosFailure<Resolved>(parent.error);
    resolved.parentHost = parent.value;
    resolved.name = components.back();
    if (resolved.name.find_first_of("*?") == std::string::npos) {
        HostListing listing;
        int fault = withDeviceRetry(resolved.drive, false, [&] {
            listing = listHostDirectory(resolved.parentHost, ListingDetail::Names, 0);
            return listing.error;
        });
        if (fault != 0) return dosFailure<Resolved>(errorFor(fault, false));
        for (HostEntry& entry : listing.entries)
            if (entry.shortName == resolved.name) resolved.entry = std::move(entry);
    }
    return dosSuccess(resolved);
}

std::optional<std::string> Dos::hostPathOf(std::string_view dosPath) {
    DosResult<Resolved> resolved = resolve(dosPath, false);
    if (resolved.carry()) return std::nullopt;
    if (resolved.value.name.empty()) return resolved.value.parentHost;
    if (!resolved.value.entry) return std::nullopt;
    return joinHost(resolved.value.parentHost, resolved.value.entry->hostName);
}

std::uint64_t Dos::rootDevice(std::uint8_t drive) const {
    struct stat st {};
    if (::stat(settings_.drives[drive].hostRoot.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_dev);
}

// --- errors -------------------------------------------------------------------------------------

std::uint16_t Dos::errorFor(int hostError, bool missingIsFile) const {
    switch (hostError) {
    case -1:
        return dos_error::failedOnCriticalError;
    case ENOENT:
        return missingIsFile ? dos_error::fileNotFound : dos_error::pathNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return dos_error::pathNotFound;
    case EACCES:
    case EPERM:
    case ENOTEMPTY:
    case EEXIST:
    case EISDIR:
        return dos_error::accessDenied;
    case EMFILE:
    case ENFILE:
        return dos_error::tooManyOpenFiles;
    case EBADF:
        return dos_error::invalidHandle;
    case EXDEV:
        return dos_error::notSameDevice;
    case ENOMEM:
        return dos_error::insufficientMemory;
    default:
        return dos_error::accessDenied;
    }
}

int Dos::withDeviceRetry(std::uint8_t drive, bool writing, const std::function<int()>& call) {
    while (true) {
        int error = call();
        std::optional<std::uint8_t> code;
        switch (error) {
        case EMFILE:
        case ENFILE:
            // Not DOS's own handle limit (that is 04h): the host has no descriptor left, so no
            // directory can be listed and no file opened. Going on would read as a missing file,
            // a missing directory or a first start.
            hostStop("too many open files (the host's limit, ulimit -n, is reached)");
        case EIO:
            code = writing ? critical_code::writeFault : critical_code::readFault;
            break;
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
            code = critical_code::notReady;
            break;
        case EROFS:
            code = critical_code::writeProtected;
            break;
        case ETIMEDOUT:
        case ESTALE:
            code = critical_code::generalFailure;
            break;
        default:
            return error;
        }
        if (raiseCriticalError(CriticalError{drive, *code, true}) != CriticalAnswer::Retry)
            return -1;
    }
}

void Dos::setCriticalErrorHandler(CriticalErrorHandler handler) {
    criticalErrorHandler_ = std::move(handler);
}

CriticalAnswer Dos::raiseCriticalError(const CriticalError& error) {
    // Until the program installs its handler, every device fault fails the call.
    if (!criticalErrorHandler_) return CriticalAnswer::Fail;
    return criticalErrorHandler_(error);
}

// --- console and exit ---------------------------------------------------------------------------

void Dos::writeString(std::string_view text) {
    std::size_t end = text.find('$');
    std::string_view shown = text.substr(0, end);
    while (!shown.empty()) {
        ssize_t written = ::write(1, shown.data(), shown.size());
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            return;
        }
        shown.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Dos::setConsoleHandover(std::function<void()> release, std::function<void()> reclaim) {
    releaseConsole_ = std::move(release);
    reclaimConsole_ = std::move(reclaim);
}

void Dos::addExitAction(std::function<void()> action) {
    exitActions_.push_back(std::move(action));
}

void Dos::runExitActions() {
    if (exitActionsRun_) return;
    exitActionsRun_ = true;
    for (auto it = exitActions_.rbegin(); it != exitActions_.rend(); ++it)
        (*it)();
}

void Dos::terminate(std::uint8_t exitCode) {
    runExitActions();
    std::fflush(nullptr);
    std::exit(exitCode);
}

void Dos::hostStop(std::string_view reason) {
    runExitActions();
    std::fprintf(stderr, "snt: %.*s\n", static_cast<int>(reason.size()), reason.data());
    std::fflush(nullptr);
    std::exit(2);
}

} // namespace snt
