#pragma once
// The program's home: the emulated PC's own disk, as a DOS PC had its C:\SNT. A per-user
// directory seen as drive Y:, which leads the DOS PATH and holds links to the program (SNT.EXE)
// and its report viewer (SNTLIST.COM), and SNT.CFG once saved: so the program finds the same
// configuration and tracker files from every directory, from cron and from a systemd timer.

#include <cstdint>
#include <string>
#include <vector>

namespace snt {

struct MachineSettings;

inline constexpr std::uint8_t homeDrive = 'Y' - 'A';

// `name` in the XDG base directory that `variable` names (XDG_DATA_HOME, XDG_CONFIG_HOME), or in
// $HOME/`belowHome` when the variable is unset, empty or relative (the XDG rules ignore a
// relative one); empty when there is no absolute HOME either.
std::string xdgPathOf(const std::vector<std::string>& environment, const std::string& variable,
                      const std::string& belowHome, const std::string& name);

// $XDG_DATA_HOME/snt, or $HOME/.local/share/snt.
std::string programHomeOf(const std::vector<std::string>& environment);

// The host files the home's links point to.
struct ProgramFiles {
    std::string program; // the installed SNT.EXE link, else the program itself
    std::string viewer;  // SNTLIST.COM; empty when there is none
};

// The running program's own host path, links resolved; empty if the host cannot tell.
std::string runningProgramPath();
// The program's files: in `filesFromProgram` (a path relative to the program's directory: where
// an install puts them), else beside the program (as the build does).
ProgramFiles findProgramFiles(const std::string& programPath, const std::string& filesFromProgram);

// Creates the home (and its missing parents, 0700 as the XDG rules ask) when Y: is the home,
// points its links at `files`, and gives drive Y: the home's real path. Empty when all is well,
// else one line naming what failed.
std::string prepareProgramHome(MachineSettings& settings, const ProgramFiles& files);

} // namespace snt
