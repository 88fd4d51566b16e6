#pragma once

namespace snt {

struct Program;

// /SCAN: at most one tracker file a day, keeping the newest tracker files.
void runUnattendedScan(Program& program);

} // namespace snt
