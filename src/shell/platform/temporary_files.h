#pragma once
// Files the program writes under a temporary name, deleted when the program ends before it gives
// them their own: at its end through 4Ch or a host stop, and on a signal that ends it. A signal
// handler can reach no object, so the files stand in a fixed table of the process's own (as the
// terminal's state does for its handlers), which the handler touches only through
// async-signal-safe calls (unlinkat, sigaction, raise). The Dos owns what it puts there.

namespace snt::temporary_files {

// Puts the handlers in place, once for the process. A signal ignored when the program started
// stays ignored. The terminal's handlers, put in place later, chain to these: they give the
// terminal back and raise the signal again, which then comes here, and these raise it once more
// with the handling the process had before.
void installHandlers();

// Keeps the entry `hostName` of the open directory `directoryFd` (the table takes a handle of its
// own on the directory): its slot, or -1 when the table is full (the file is then simply not
// deleted at an early end).
int add(int directoryFd, const char* hostName);
// Lets go of the slot; its file stays.
void forget(int slot);
// Deletes the slot's file, then lets go of the slot.
void removeFile(int slot);

// Holds back the signals that end the program (true) or lets them come again (false), on the
// calling thread: one held back is taken when they may come again.
void holdEndingSignals(bool hold);

} // namespace snt::temporary_files
