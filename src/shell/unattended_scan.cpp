#include "shell/unattended_scan.h"

#include "shell/program.h"

namespace snt {

// The scan and the tracker files it writes are not built yet: the path returns at once.
void runUnattendedScan(Program& /*program*/) {}

} // namespace snt
