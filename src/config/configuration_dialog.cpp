#include "config/configuration_dialog.h"

#include "shell/program.h"

namespace snt {

// The configuration record and its dialog are not built yet: the item comes straight back to
// the menu.
void runConfigurationDialog(Program& /*program*/) {}

} // namespace snt
