#pragma once
// What every benchmark here needs: the clock, medians, a way out that cleans up, another program
// run to its end with its output sent to a file, and a child process's peak memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// The benchmark's name, for its error lines.
inline const char* benchName = "bench";
// The directory a failure removes with everything in it (empty: none).
inline std::string workToRemove;

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", benchName, what.c_str());
    std::error_code ignored;
    if (!workToRemove.empty()) std::filesystem::remove_all(workToRemove, ignored);
    std::exit(1);
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A program run to its end.
struct Command {
    bool started = false;
    int exitCode = -1; // -1: killed by a signal
    double seconds = 0;
    long peakKiB = 0;
};

// Runs the program named by the first argument (looked up in PATH), its standard output to
// `output` (made or emptied) and its standard error to /dev/null unless `keepErrors`.
inline Command runCommand(const std::vector<std::string>& arguments, const std::string& output,
                          bool keepErrors = false) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!keepErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Command command;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    command.started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!command.started) return command;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    command.seconds = secondsSince(start);
    command.peakKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) command.exitCode = WEXITSTATUS(status);
    return command;
}

// A line "NAME: value kB" of /proc/self/status, in bytes (0 when it is not there). VmHWM is the
// peak of the process since its exec, which ru_maxrss is not.
inline std::uint64_t statusBytes(const char* name) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::uint64_t bytes = 0;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, name, length) == 0 && line[length] == ':')
            bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024;
    std::fclose(status);
    return bytes;
}

} // namespace bench
