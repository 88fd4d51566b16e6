#pragma once
// What the host hands the program at start: its arguments, environment and current directory.

#include <string>
#include <vector>

namespace snt {

struct HostProcess {
    std::vector<std::string> arguments; // without the program name
    std::vector<std::string> environment;
    std::string currentDirectory;
};

HostProcess captureHostProcess(int argc, char** argv);

} // namespace snt
