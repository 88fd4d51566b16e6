#pragma once
// A program run on a pseudo-terminal of the benchmark's own, 80 x 25, the way a user runs it in a
// terminal window: every byte it writes is read at once (so it never waits for the terminal),
// keys are typed when the screen that takes them has come, and its end is waited for with its
// resource use (CPU time and peak memory of the process, from wait4).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.h"

namespace bench {

// What a finished process used.
struct Usage {
    int exitCode = -1; // -1: killed by a signal
    double cpuSeconds = 0;
    long peakKiB = 0;
};

inline Usage usageOf(int status, const rusage& usage) {
    Usage result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.peakKiB = usage.ru_maxrss;
    return result;
}

// The strings as the exec calls take them, ended by a null pointer; valid while `strings` is.
inline std::vector<char*> execStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

class PtySession {
public:
    // Starts `arguments` (the program by its path) in `directory` with exactly `environment`.
    PtySession(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::string& directory) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        std::vector<char*> argv = execStrings(arguments), envp = execStrings(environment);
        started_ = Clock::now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail("forkpty");
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~PtySession() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Reads until the output from `from` on holds `text`; the position after it. A screen that
    // does not come within `patience` ends the benchmark with what was shown.
    std::size_t waitFor(std::string_view text, std::size_t from = 0,
                        std::chrono::seconds patience = std::chrono::seconds(600)) {
        const std::size_t at = waitUpTo(text, from, patience);
        if (at == std::string::npos)
            fail("the screen with \"" + std::string(text) + "\" did not come; the end of the " +
                 "output:\n" + output_.substr(output_.size() > 2000 ? output_.size() - 2000 : 0));
        return at;
    }

    // The same, npos when it did not come in time or the program ended.
    std::size_t waitUpTo(std::string_view text, std::size_t from,
                         std::chrono::milliseconds patience) {
        const Clock::time_point deadline = Clock::now() + patience;
        for (;;) {
            const std::size_t at = output_.find(text, from);
            if (at != std::string::npos) return at + text.size();
            if (readSome(20)) continue;
            if (!running() || Clock::now() >= deadline) return std::string::npos;
        }
    }

    void type(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("typing");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Reads to the end; the process's exit code and resource use, and its wall time from start.
    Usage finish(double& wallSeconds, std::chrono::seconds patience = std::chrono::seconds(600)) {
        const Clock::time_point deadline = Clock::now() + patience;
        int status = 0;
        rusage usage{};
        while (!ended_) {
            readSome(20);
            if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                ended_ = true;
                wallSeconds = secondsSince(started_);
            } else if (Clock::now() >= deadline) {
                fail("the program did not end");
            }
        }
        while (readSome(0)) {
        }
        return usageOf(status, usage);
    }

    // Reads until nothing has come for `quiet`.
    void settle(std::chrono::milliseconds quiet) {
        while (readSome(static_cast<int>(quiet.count()))) {
        }
    }

    // Whether the program has not ended yet (it is not waited for here).
    bool running() const {
        siginfo_t info{};
        return ended_ ? false
                      : !(::waitid(P_PID, static_cast<id_t>(pid_), &info,
                                   WEXITED | WNOHANG | WNOWAIT) == 0 &&
                          info.si_pid == pid_);
    }

    const std::string& output() const { return output_; }
    std::size_t outputSize() const { return output_.size(); }

private:
    // False when nothing came in `timeoutMs` or the program's side is closed.
    bool readSome(int timeoutMs) {
        pollfd fd{master_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false; // EIO: the program's side is closed
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    Clock::time_point started_;
    std::string output_;
};

} // namespace bench
