#pragma once

namespace snt {

struct Program;

// Sets the program's handler as the interrupt 24h vector.
void installCriticalErrorHandler(Program& program);

} // namespace snt
