#include "shell/command_contexts.h"

namespace snt {

ConfigurationDialogContext configurationDialogContext(Program& program) {
    return {program.dos, program.screen, program.messages, program.configuration};
}

ConfigurationLoadContext configurationLoadContext(Program& program) {
    return {program.dos,      program.bios,          program.screen,
            program.messages, program.configuration, program.commandLine.given(optionScan)};
}

} // namespace snt
