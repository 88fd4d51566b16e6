/*
 * Starts a shell command on a new pseudo-terminal and plays the terminal's side through the master
 * descriptor. Output moves only when a call reads it: waitFor, readFor and finish all go through
 * readSome, which appends to output_, while type and resize send the other way without reading.
 * Since output_ only grows, a position returned by waitFor stays valid and can be passed back as
 * the next `from`.
 */
#include "support/pty_program.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace snt::test {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough for a machine running several sanitizer suites at once.
constexpr std::chrono::seconds patience{30};

} // namespace

PtyProgram::PtyProgram(const std::string& command, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

PtyProgram::~PtyProgram() {
    // Once finish has reaped the process, its number may belong to another one, so ended_ keeps
    // the kill away from it.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

bool PtyProgram::readSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeoutMs);
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false; // EIO: the program's side is closed
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::size_t PtyProgram::waitFor(std::string_view text, std::size_t from) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        // Searched afresh after each read, since the text may arrive split over two of them.
        std::size_t at = output_.find(text, from);
        if (at != std::string::npos) return at + text.size();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::string::npos;
        if (!readSome(static_cast<int>(left.count())) && Clock::now() >= deadline)
            return std::string::npos;
    }
}

void PtyProgram::readFor(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // At least 1 ms: a remainder under a millisecond truncates to 0, and poll would then
        // return at once and spin.
        readSome(static_cast<int>(std::max<long>(left.count(), 1)));
    }
}

void PtyProgram::type(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyProgram::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size); // the program's side gets SIGWINCH
}

int PtyProgram::finish() {
    const auto deadline = Clock::now() + patience;
    int status = 0;
    while (Clock::now() < deadline) {
        // Reading goes on while waiting, because a program that fills the terminal's buffer blocks
        // in its write and would not end.
        readSome(10);
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            while (readSome(0)) {
            }
            // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return -1;
}

} // namespace snt::test
