// Load and execute: a DOS program path becomes its host file, run without a shell.

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/platform/dos.h"

namespace snt {

namespace {

std::vector<std::string> splitTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t'))
            ++i;
        if (i >= tail.size() || tail[i] == '\r') break;
        std::size_t start = i;
        while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r')
            ++i;
        words.emplace_back(tail.substr(start, i - start));
    }
    return words;
}

// A host program that ends with 126 or 127 could not run what it was there to start: the
// shell's codes for a command that cannot be executed or is not found, which SNTLIST.COM gives
// too when it finds no pager. What it said stands on the terminal's normal screen, which is
// held until Enter (as vim holds it after a shell command), so that it is read when it happens
// and not only once the program has ended and left its own screen.
void holdAfterFailedStart(std::string_view programPath, int code) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string_view name = programPath.substr(programPath.find_last_of("\\:/") + 1);
    const std::string line = "\r\nsnt: " + std::string(name) +
                             " could not start its program (exit code " + std::to_string(code) +
                             "). Press Enter to go back to snt. ";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    for (char c = 0;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') break;
    }
    ::close(fd);
}

} // namespace

DosStatus Dos::execute(std::string_view programPath, std::string_view commandTail,
                       const std::vector<std::uint8_t>& environment) {
    std::optional<std::string> program = hostPathOf(programPath);
    if (!program) return DosStatus{dos_error::fileNotFound};

    std::vector<std::string> arguments{*program};
    for (std::string& word : splitTail(commandTail)) {
        // An argument that names an entry on a mapped drive reaches the host program as the host
        // path, so that a host viewer can open the report.
        bool looksLikeDosPath =
            word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
        std::optional<std::string> host;
        if (looksLikeDosPath) host = hostPathOf(word);
        arguments.push_back(host ? *host : word);
    }

    // The environment block's variables, but PATH: a host program needs the host's own.
    std::vector<std::string> variables;
    std::size_t i = 0;
    while (i < environment.size() && environment[i] != 0) {
        std::string variable;
        while (i < environment.size() && environment[i] != 0)
            variable.push_back(static_cast<char>(environment[i++]));
        ++i;
        if (variable.compare(0, 5, "PATH=") == 0) {
            std::optional<std::string> hostPath =
                environmentValue(settings_.hostEnvironment, "PATH");
            if (!hostPath) continue;
            variable = "PATH=" + *hostPath;
        }
        variables.push_back(std::move(variable));
    }

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    if (releaseConsole_) releaseConsole_();
    pid_t child = 0;
    int spawnError =
        ::posix_spawn(&child, program->c_str(), nullptr, nullptr, argv.data(), envp.data());
    int status = 0;
    if (spawnError == 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        if (releaseConsole_ && (code == 126 || code == 127))
            holdAfterFailedStart(programPath, code);
    }
    if (reclaimConsole_) reclaimConsole_();

    if (spawnError != 0) {
        switch (spawnError) {
        case ENOENT:
            return DosStatus{dos_error::fileNotFound};
        case ENOEXEC:
            return DosStatus{dos_error::invalidFormat};
        case ENOMEM:
        case E2BIG:
            return DosStatus{dos_error::insufficientMemory};
        default:
            return DosStatus{dos_error::accessDenied};
        }
    }
    // A child ended by a signal reports 255, as an aborted program would.
    childExitCode_ = WIFEXITED(status) ? static_cast<std::uint8_t>(WEXITSTATUS(status)) : 255;
    return DosStatus{};
}

} // namespace snt
