#include "shell/platform/dos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "shell/platform/short_name.h"
#include "shell/platform/temporary_files.h"

namespace snt {

// Worker threads for reading a walk ahead: the host's processors, but never more than eight,
// which already read a tree many times faster than one thread can hand it out.
unsigned Dos::defaultReadAheadThreads() {
    const unsigned processors = processorsAvailable();
    if (processors < 2) return 0;
    return std::min(processors, 8u);
}

unsigned Dos::processorsAvailable() {
    unsigned processors = std::thread::hardware_concurrency();
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(processors, 1u);
}

Dos::Dos(MachineSettings settings)
    : settings_(std::move(settings)), clock_(settings_.clock),
      readAheadThreads_(settings_.readAheadThreads.value_or(defaultReadAheadThreads())) {
    // Before a terminal puts its handlers over them: a file cut short goes with the program.
    temporary_files::installHandlers();
    // The names of 5Ah differ from run to run and from one process to the next.
    temporaryNameState_ = static_cast<std::uint64_t>(::getpid()) << 32 ^
                          static_cast<std::uint64_t>(std::time(nullptr)) ^
                          reinterpret_cast<std::uintptr_t>(this);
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
    // A test's machine goes; its files stay as they are.
    for (const MarkedTemporary& marked : temporaries_)
        temporary_files::forget(marked.slot);
    setBreakChecking(true);
    stopReadAhead();
    for (std::size_t handle = 5; handle < files_.size(); ++handle)
        if (files_[handle].fd >= 0) ::close(files_[handle].fd);
    releaseDirectories(-1);
    for (int fd : looseDirectories_)
        ::close(fd);
}

void Dos::setReadAheadThreads(unsigned threads) {
    stopReadAhead();
    readAheadThreads_ = threads;
}

void Dos::stopReadAhead() {
    // In a forked child the workers do not exist: their state is left as it is, and the child
    // reads each directory at its find-first.
    if (readAhead_ && readAhead_->forkedAway()) {
        (void)readAhead_.release();
        readAheadThreads_ = 0;
    }
    readAhead_.reset();
}

void Dos::waitForReadAhead() {
    if (readAhead_) readAhead_->waitUntilIdle();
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

bool Dos::setBreakChecking(bool on) {
    const bool before = breakChecking_;
    if (on != before) temporary_files::holdEndingSignals(!on);
    breakChecking_ = on;
    return before;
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
    deleteTemporaries();
    stopReadAhead(); // no worker runs on while the process ends
    std::fflush(nullptr);
    std::exit(exitCode);
}

void Dos::hostStop(std::string_view reason) {
    runExitActions();
    deleteTemporaries();
    std::fprintf(stderr, "snt: %.*s\n", static_cast<int>(reason.size()), reason.data());
    std::fflush(nullptr);
    std::exit(2);
}

} // namespace snt
