#pragma once

namespace snt {

struct Program;

// The configuration dialog: menu item F, and at start-up when the configuration is incomplete.
void runConfigurationDialog(Program& program);

} // namespace snt
