/*
 * Copies arguments, environment and working directory into strings the result owns, so later
 * changes don't reach it.
 */
#include "shell/platform/host_process.h"

#include <climits>
#include <unistd.h>

extern char** environ;

namespace snt {

HostProcess captureHostProcess(int argc, char** argv) {
    HostProcess process;
    for (int i = 1; i < argc; ++i)
        process.arguments.emplace_back(argv[i]);
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        process.environment.emplace_back(*variable);
    char directory[PATH_MAX];
    // getcwd fails if the directory was deleted or its path outgrows the buffer; the root then
    // stands in.
    process.currentDirectory = ::getcwd(directory, sizeof directory) != nullptr ? directory : "/";
    return process;
}

} // namespace snt
