#pragma once
// The settings of the emulated PC, read from the host environment before anything is drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace snt {

enum class DriveType { Fixed, Removable, Network };

struct DriveMapping {
    bool mapped = false;
    std::string hostRoot; // absolute host directory, without a trailing slash (but "/" itself)
    DriveType type = DriveType::Fixed;
};

struct ClockSetting {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct MachineSettings {
    std::array<DriveMapping, 26> drives{}; // index 0 is A:
    std::optional<std::string> dosPath;    // SNT_PATH as given, in DOS form
    std::optional<ClockSetting> clock;     // SNT_CLOCK
    std::optional<std::uint64_t> memoryLimitKiB;
    std::string lpt1, lpt2; // SNT_LPT1, SNT_LPT2; empty: not connected
    std::string video;      // SNT_VIDEO: "", "color", "mono" or "vga"
    std::string hostCurrentDirectory;
    std::vector<std::string> hostEnvironment; // NAME=value, as the host gave them
    // The program's home when drive Y: is it (see program_home.h); empty when SNT_DRIVES maps Y:
    // itself or the host names no home.
    std::string programHome;
};

struct MachineSettingsResult {
    MachineSettings settings;
    std::string error; // one line naming the bad setting; empty when all is well
};

// Reads the SNT_* variables of `environment` (NAME=value strings); relative host directories are
// taken from `hostCurrentDirectory`. Drive Y: is the program's home unless SNT_DRIVES maps Y:;
// the home itself is made by prepareProgramHome.
MachineSettingsResult readMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory);

// The value of a NAME=value variable, if present.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment,
                                            const std::string& name);

} // namespace snt
