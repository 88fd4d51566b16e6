#include "shell/help_pages.h"

#include "shell/program.h"

namespace snt {

// The pages are screen records of the screen engine, which is not built yet: both sequences
// return at once for now.
void showHelpPages(Program& /*program*/) {}

void showInformationPages(Program& /*program*/) {}

} // namespace snt
