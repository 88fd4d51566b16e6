#include "shell/platform/printer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace snt {

namespace {

using Clock = std::chrono::steady_clock;

enum class WriteResult { Written, TimedOut, Failed };

// What is left of the time until `deadline`, in whole milliseconds rounded up, for poll().
int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

void pause(std::chrono::milliseconds time) {
    timespec wait{0, static_cast<long>(time.count()) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Writes `size` bytes to a non-blocking descriptor, waiting for room; a target that takes
// nothing for `timeOut` times out. A reader that has gone away is a failed write, never a
// SIGPIPE: the signal is held back around the writes and taken if they raised it.
WriteResult writeBlock(int fd, const std::uint8_t* bytes, std::size_t size,
                       std::chrono::milliseconds timeOut, int& error) {
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    WriteResult result = WriteResult::Written;
    Clock::time_point deadline = Clock::now() + timeOut;
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            deadline = Clock::now() + timeOut; // the target takes bytes: it is not stuck
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() >= deadline) {
                result = WriteResult::TimedOut;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, millisecondsUntil(deadline));
            continue;
        }
        error = n < 0 ? errno : EIO;
        result = WriteResult::Failed;
        break;
    }

    if (result == WriteResult::Failed && error == EPIPE && !wasPending) {
        timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

std::uint8_t statusOf(WriteResult result, int error) {
    if (result == WriteResult::TimedOut) return printer_status::timeOut;
    if (error == ENOSPC) return printer_status::ioError | printer_status::outOfPaper;
    return printer_status::ioError;
}

enum class Exit : std::uint8_t { Running, Succeeded, Failed };

// Whether the command has ended (and is reaped), and how, waiting for it until `deadline`. A
// command the system reaped by itself (SIGCHLD ignored) has ended in a way nobody can tell: it
// counts as a success.
Exit exitBy(int pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && ::kill(pid, 0) != 0 && errno == ESRCH) return Exit::Succeeded;
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Exit::Succeeded : Exit::Failed;
        if (Clock::now() >= deadline) return Exit::Running;
        pause(std::chrono::milliseconds(2));
    }
}

// Ends a command that is still running: asked to end, then made to, with everything it started.
void endGroup(int pid) {
    ::killpg(pid, SIGTERM);
    if (exitBy(pid, Clock::now() + std::chrono::milliseconds(500)) != Exit::Running) return;
    ::killpg(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::vector<std::string> splitCommandWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

PrinterPort::PrinterPort(std::string target, std::chrono::milliseconds timeOut,
                         std::chrono::milliseconds finishTime)
    : target_(std::move(target)), timeOut_(timeOut), finishTime_(finishTime) {}

PrinterPort::~PrinterPort() {
    endJob();
}

bool PrinterPort::startJob() {
    if (target_[0] != '|') {
        // Non-blocking, so that a FIFO nobody reads fails at once instead of hanging.
        fd_ = ::open(target_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        return fd_ >= 0;
    }
    std::vector<std::string> words = splitCommandWords(target_.substr(1));
    if (words.empty()) return false;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // What the command says (a print spooler's "request id is ...") must not land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A process group of its own, so that ending the command ends what it started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[0]);
    if (error != 0) {
        ::close(pipeFds[1]);
        return false;
    }
    ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
    fd_ = pipeFds[1];
    child_ = pid;
    return true;
}

std::uint8_t PrinterPort::print(std::uint8_t byte) {
    constexpr std::uint8_t printed = printer_status::notBusy | printer_status::selected;
    if (!connected()) return 0x00;
    if (job_ == Job::Failed) return failedStatus_;
    if (job_ == Job::None) {
        if (!startJob()) return fail(printer_status::ioError);
        job_ = Job::Running;
        block_.reserve(blockSize);
    }
    block_.push_back(byte);
    if (block_.size() >= blockSize && !flush()) return failedStatus_;
    return printed;
}

bool PrinterPort::flush() {
    int error = 0;
    WriteResult result = writeBlock(fd_, block_.data(), block_.size(), timeOut_, error);
    block_.clear();
    if (result == WriteResult::Written) return true;
    fail(statusOf(result, error));
    return false;
}

std::uint8_t PrinterPort::fail(std::uint8_t status) {
    abandonJob();
    job_ = Job::Failed;
    failedStatus_ = status;
    return status;
}

void PrinterPort::abandonJob() {
    block_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ <= 0) return;
    const pid_t pid = child_;
    child_ = -1;
    // A command that did not take its bytes is not waited for.
    if (exitBy(pid, Clock::now()) == Exit::Running) endGroup(pid);
}

std::uint8_t PrinterPort::endJob() {
    constexpr std::uint8_t printed = printer_status::notBusy | printer_status::selected;
    const Job job = job_;
    job_ = Job::None;
    if (job == Job::None) return connected() ? printed : 0x00;
    if (job == Job::Failed) return failedStatus_;
    if (!block_.empty() && !flush()) {
        job_ = Job::None;
        return failedStatus_;
    }
    if (child_ > 0) return finishCommand();
    const int closed = ::close(fd_);
    fd_ = -1;
    // A file system that writes late (NFS) tells a write it could not make at the close.
    return closed == 0 || errno == EINTR ? printed : printer_status::ioError;
}

std::uint8_t PrinterPort::finishCommand() {
    constexpr std::uint8_t printed = printer_status::notBusy | printer_status::selected;
    const pid_t pid = child_;
    // The pipe holds what the command has not read yet. Before its input ends, the command must
    // read it: one that ends first has ended early (what it left in the pipe is lost).
    Clock::time_point deadline = Clock::now() + timeOut_;
    int lastUnread = -1;
    std::uint8_t status = printed;
    for (;;) {
        int unread = 0;
        const bool drained = ::ioctl(fd_, FIONREAD, &unread) != 0 || unread == 0;
        // Ended before its input did: early, whether or not it left bytes unread.
        if (exitBy(pid, Clock::now()) != Exit::Running) {
            child_ = -1; // reaped
            status = printer_status::ioError;
            break;
        }
        if (drained) break;
        if (lastUnread >= 0 && unread < lastUnread) deadline = Clock::now() + timeOut_;
        lastUnread = unread;
        if (Clock::now() >= deadline) {
            status = printer_status::timeOut;
            break;
        }
        pause(std::chrono::milliseconds(1));
    }
    ::close(fd_);
    fd_ = -1;
    if (child_ <= 0) return status;
    child_ = -1;
    if (status != printed) {
        if (exitBy(pid, Clock::now()) == Exit::Running) endGroup(pid);
        return status;
    }
    switch (exitBy(pid, Clock::now() + finishTime_)) {
    case Exit::Succeeded:
        return printed;
    case Exit::Failed:
        return printer_status::ioError;
    case Exit::Running:
        break;
    }
    // Still running: what it made of the job is not known.
    endGroup(pid);
    return printer_status::timeOut;
}

} // namespace snt
