#pragma once
// The emulated PC's own options, read in front of the DOS command line: --help, --version,
// --settings, and "--", after which every argument belongs to the DOS command line.

#include <string>
#include <vector>

namespace snt {

struct HostOptions {
    enum class Action { Run, Help, Version, Settings, Refuse };
    Action action = Action::Run;
    std::string problem;                   // for Refuse: one line, without the program's name
    std::vector<std::string> dosArguments; // what the DOS command tail is made of
};

// Every argument that starts with "--" (before a lone "--") is one of these options; the others
// are the DOS command line's, in their order. --help wins over --version, which wins over
// --settings; an unknown option refuses the whole line.
HostOptions readHostOptions(const std::vector<std::string>& arguments);

// The text of --help: the command line, the settings and where the files live; `home` is the
// program's home directory and `settingsFile` where the settings file is looked for, each empty
// when there is none.
std::string usageText(const std::string& home, const std::string& settingsFile);
// The text of --version.
std::string versionText();

} // namespace snt
