#pragma once
// An unattended run where no key can ever come (cron, a systemd timer, a session of its own): a
// window that waits for an answer writes its text to standard error, then one line that says
// what to do, and the run ends with code 2 instead of waiting for ever. The notice that a report
// could not be written in full needs no answer: after its text and line the program ends with
// that notice's own code, 8.

namespace snt {

struct Program;

void adviseWhereNoKeyCanCome(Program& program);

} // namespace snt
