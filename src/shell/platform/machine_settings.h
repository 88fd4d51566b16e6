#pragma once
// The settings of the emulated PC, read from the host environment and the settings file before
// anything is drawn. The environment wins over the file, one setting at a time: a variable that
// is set, even to nothing, is the setting, whatever the file says.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/settings_file.h"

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

// Where a setting in force came from, and its value as given there.
struct SettingSource {
    enum class Kind : std::uint8_t { Default, Environment, File };
    Kind kind = Kind::Default;
    int line = 0;      // in the settings file
    std::string value; // as given; empty for a default
};

// The most read-ahead workers SNT_THREADS may ask for: a walk gains nothing from more (it reads
// at most a few hundred directories ahead), and each one holds listings in memory.
inline constexpr unsigned maxReadAheadThreads = 64;

struct MachineSettings {
    std::array<DriveMapping, 26> drives{}; // index 0 is A:
    std::optional<std::string> dosPath;    // SNT_PATH as given, in DOS form
    std::optional<ClockSetting> clock;     // SNT_CLOCK
    std::optional<std::uint64_t> memoryLimitKiB;
    std::string lpt1, lpt2; // SNT_LPT1, SNT_LPT2; empty: not connected
    std::string video;      // SNT_VIDEO: "", "color", "mono" or "vga"
    // SNT_THREADS: the read-ahead's worker threads; none: as many as the processors allow.
    std::optional<unsigned> readAheadThreads;
    std::string hostCurrentDirectory;
    std::vector<std::string> hostEnvironment; // NAME=value, as the host gave them
    // The program's home when drive Y: is it (see program_home.h); empty when SNT_DRIVES maps Y:
    // itself or the host names no home.
    std::string programHome;
    // Where each setting in force came from, in the order of machineSettingNames.
    std::array<SettingSource, machineSettingCount> sources{};
    std::string settingsFile; // where the settings file is looked for; empty: nowhere
    bool settingsFileRead = false;
};

struct MachineSettingsResult {
    MachineSettings settings;
    std::string error; // one line naming the bad setting; empty when all is well
};

// Reads the SNT_* variables of `environment` (NAME=value strings), and for each one not set
// there the entry of `file`; a bad value read from the file is named with the file and its line.
// Relative host directories of the environment are taken from `hostCurrentDirectory`; the file's
// must be absolute, for it means the same PC from every directory. Drive Y: is the program's home
// unless SNT_DRIVES maps Y:; the home itself is made by prepareProgramHome.
MachineSettingsResult readMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory,
                                          const SettingsFile& file = {});
// The settings at a start: the settings file that `environment` names, then the environment.
MachineSettingsResult loadMachineSettings(const std::vector<std::string>& environment,
                                          const std::string& hostCurrentDirectory);

// The value of a NAME=value variable, if present.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment,
                                            const std::string& name);

} // namespace snt
