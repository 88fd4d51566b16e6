#pragma once
// The text of snt --settings: what the emulated PC is made of at this start, and why.

#include <string>

#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"

namespace snt {

// Every setting in force, each with where it came from (the environment, a line of the settings
// file, or its default), the settings file, and the drive map with the DOS PATH and the current
// directory that follow from them. Values are escaped, so that none acts on the terminal.
std::string settingsListing(const MachineSettings& settings, const Dos& dos);

} // namespace snt
