#pragma once
// Break checking off for the steps that must not be cut apart by a signal that ends the program
// (a file and the mark that deletes it at an early end; a rename and what it lets go): such a
// signal waits until the block ends, and then ends the program.

#include "shell/platform/dos.h"

namespace snt {

class BreakCheckingOff {
public:
    explicit BreakCheckingOff(Dos& dos) : dos_(dos), before_(dos.setBreakChecking(false)) {}
    ~BreakCheckingOff() { dos_.setBreakChecking(before_); }
    BreakCheckingOff(const BreakCheckingOff&) = delete;
    BreakCheckingOff& operator=(const BreakCheckingOff&) = delete;

private:
    Dos& dos_;
    bool before_;
};

} // namespace snt
