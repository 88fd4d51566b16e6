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

// Writes one byte to a non-blocking descriptor, waiting until `deadline` for room. A reader that
// has gone away is a failed write, never a SIGPIPE: the signal is held back around the write and
// taken if the write raised it.
WriteResult writeByte(int fd, std::uint8_t byte, Clock::time_point deadline, int& error) {
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    WriteResult result = WriteResult::Failed;
    for (;;) {
        ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) {
            result = WriteResult::Written;
            break;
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
        break;
    }

    if (result == WriteResult::Failed && error == EPIPE && !wasPending) {
        timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

// Waits until the command has read everything written to its pipe: a byte sitting in the pipe
// is not printed yet, and is lost if the command ends without reading it. The pipe is one page
// long, so it shows room for writing (POLLOUT) only once it is empty again, and an error once
// nobody can read it any more.
WriteResult waitUntilRead(int fd, Clock::time_point deadline, int& error) {
    for (;;) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) return WriteResult::Written;
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        if (ready == 0 && Clock::now() >= deadline) return WriteResult::TimedOut;
        if (ready <= 0) continue;
        // The command may have read the byte and ended since: only a byte still there is lost.
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) return WriteResult::Written;
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            error = EPIPE;
            return WriteResult::Failed;
        }
        // Room while bytes are still unread: a pipe that counts its room otherwise. Look again
        // shortly instead of spinning.
        pause(std::chrono::milliseconds(1));
    }
}

// Whether the command has ended (and is reaped), waiting for it until `deadline`.
bool endedBy(int pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return true; // ended, or not ours to wait for
        if (Clock::now() >= deadline) return false;
        pause(std::chrono::milliseconds(2));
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
    // One page: the pipe shows room again only once the command has read all of it.
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1);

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
    if (!connected()) return 0x00;
    if (job_ == Job::Failed) return failedStatus_;
    if (job_ == Job::None) {
        if (!startJob()) return fail(printer_status::ioError);
        job_ = Job::Running;
    }
    const Clock::time_point deadline = Clock::now() + timeOut_;
    int error = 0;
    WriteResult result = writeByte(fd_, byte, deadline, error);
    if (result == WriteResult::Written && child_ > 0) result = waitUntilRead(fd_, deadline, error);
    switch (result) {
    case WriteResult::Written:
        return printer_status::notBusy | printer_status::selected;
    case WriteResult::TimedOut:
        return fail(printer_status::timeOut);
    case WriteResult::Failed:
        break;
    }
    if (error == ENOSPC) return fail(printer_status::ioError | printer_status::outOfPaper);
    return fail(printer_status::ioError);
}

std::uint8_t PrinterPort::fail(std::uint8_t status) {
    // A command that did not take a byte is not waited for.
    closeJob(std::chrono::milliseconds(0));
    job_ = Job::Failed;
    failedStatus_ = status;
    return status;
}

void PrinterPort::endJob() {
    if (job_ == Job::Running) closeJob(finishTime_);
    job_ = Job::None;
}

void PrinterPort::closeJob(std::chrono::milliseconds wait) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ <= 0) return;
    const pid_t pid = child_;
    child_ = -1;
    if (endedBy(pid, Clock::now() + wait)) return;
    // Still running: asked to end, then made to.
    ::killpg(pid, SIGTERM);
    if (endedBy(pid, Clock::now() + std::chrono::milliseconds(500))) return;
    ::killpg(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace snt
