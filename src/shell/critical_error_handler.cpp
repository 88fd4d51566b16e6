#include "shell/critical_error_handler.h"

#include "shell/program.h"

namespace snt {

// The handler's window (Retry / Cancel) comes with the screen engine; until then every device
// fault is answered Fail, so the failing call returns an error to its caller.
void installCriticalErrorHandler(Program& program) {
    program.dos.setCriticalErrorHandler([](const CriticalError&) { return CriticalAnswer::Fail; });
}

} // namespace snt
