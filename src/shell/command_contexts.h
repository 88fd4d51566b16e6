#pragma once
// The shell owns the program's state and hands each command the parts it uses: for every command
// a context of references (and the values of the configuration and the command line it reads),
// built from the program when the command starts.

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
#include "shell/program.h"

namespace snt {

ConfigurationDialogContext configurationDialogContext(Program& program);
ConfigurationLoadContext configurationLoadContext(Program& program);

} // namespace snt
