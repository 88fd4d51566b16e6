#pragma once
// The unattended scan run as cron or a systemd timer runs it: the real program in a session of
// its own (setsid), so that it has no terminal, its standard output and error kept byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/temp_tree.h"

namespace snt::test {

struct ScanRun {
    int exitCode = -1;
    std::string out, err;
};

// The program started in the tree's directory `directory` with `arguments` (words one space
// apart), in a session of its own with no terminal, its output and error into the tree's files
// out`tag`.txt and err`tag`.txt. The test's own environment goes with it, as a shell passes it
// on, but for the PC's settings: its home and settings file in the tree, no DOS PATH of the
// host's, and `settings` (NAME=value), which the caller chooses.
inline pid_t startProgram(const TempTree& tree, const std::string& directory,
                          const std::string& arguments, const std::vector<std::string>& settings,
                          const std::string& tag = "") {
    std::vector<std::string> words = {SNT_PROGRAM};
    for (std::size_t at = 0; at < arguments.size();) {
        const std::size_t end = std::min(arguments.find(' ', at), arguments.size());
        words.push_back(arguments.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> environment = {"SNT_PATH=", "XDG_DATA_HOME=" + tree.path("home"),
                                            "XDG_CONFIG_HOME=" + tree.path("config")};
    environment.insert(environment.end(), settings.begin(), settings.end());
    const auto set = [&](const std::string& name) {
        return std::any_of(environment.begin(), environment.end(), [&](const std::string& v) {
            return v.compare(0, name.size() + 1, name + "=") == 0;
        });
    };
    std::vector<std::string> inherited;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text(*variable);
        if (!set(text.substr(0, text.find('=')))) inherited.push_back(text);
    }
    environment.insert(environment.end(), inherited.begin(), inherited.end());
    std::vector<char*> argv, envp;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const std::string out = tree.path("out" + tag + ".txt");
    const std::string err = tree.path("err" + tag + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, tree.path(directory).c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, SNT_PROGRAM, &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits for the run and reads back what it wrote.
inline ScanRun finishProgram(const TempTree& tree, pid_t pid, const std::string& tag = "") {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ScanRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = tree.readFile("out" + tag + ".txt");
    run.err = tree.readFile("err" + tag + ".txt");
    return run;
}

} // namespace snt::test
