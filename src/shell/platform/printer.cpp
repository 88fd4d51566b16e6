#include "shell/platform/printer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace snt {

namespace {

enum class WriteResult { Written, TimedOut, Failed };

// Writes one byte to a non-blocking descriptor, waiting at most `timeOut` for room. A reader that
// has gone away is a failed write, never a SIGPIPE: the signal is held back around the write and
// taken if the write raised it.
WriteResult writeByte(int fd, std::uint8_t byte, std::chrono::milliseconds timeOut, int& error) {
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    auto deadline = std::chrono::steady_clock::now() + timeOut;
    WriteResult result = WriteResult::Failed;
    for (;;) {
        ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) {
            result = WriteResult::Written;
            break;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result = WriteResult::TimedOut;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()) + 1);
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

bool reaped(int pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0; // ended (or not ours any more)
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

PrinterPort::PrinterPort(std::string target, std::chrono::milliseconds timeOut)
    : target_(std::move(target)), timeOut_(timeOut) {}

PrinterPort::~PrinterPort() {
    endJob();
    // Commands still printing carry on; the host reaps them once this process has gone.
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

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
    if (fd_ < 0 && !startJob()) return printer_status::ioError;
    int error = 0;
    switch (writeByte(fd_, byte, timeOut_, error)) {
    case WriteResult::Written:
        return printer_status::notBusy | printer_status::selected;
    case WriteResult::TimedOut:
        endJob();
        return printer_status::timeOut;
    case WriteResult::Failed:
        break;
    }
    endJob();
    if (error == ENOSPC) return printer_status::ioError | printer_status::outOfPaper;
    return printer_status::ioError;
}

void PrinterPort::endJob() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ > 0) finishing_.push_back(child_);
    child_ = -1;
    std::erase_if(finishing_, reaped);
}

} // namespace snt
