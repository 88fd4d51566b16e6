#include "config/configuration_file.h"

#include "shell/program.h"

namespace snt {

// The configuration record is not built yet: nothing is loaded.
void loadConfiguration(Program& /*program*/) {}

} // namespace snt
