#include "shell/main_menu.h"

#include "shell/program.h"

namespace snt {

// The menu needs the screen engine, which is not built yet: it returns at once, as if the user
// had left.
void runMainMenu(Program& /*program*/) {}

} // namespace snt
