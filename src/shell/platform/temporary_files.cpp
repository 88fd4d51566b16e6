#include "shell/platform/temporary_files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace snt::temporary_files {

namespace {

// A program writes one or two files at a time under a temporary name, and holds a lock file.
constexpr std::size_t slotCount = 32;
constexpr std::size_t nameRoom = 256; // a host name has at most 255 bytes

enum SlotState : int { freeSlot = 0, changing = 1, holding = 2 };

struct Slot {
    std::atomic<int> state{freeSlot};
    int directoryFd = -1;
    char name[nameRoom]{};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the state");

std::array<Slot, slotCount> slots;

// The signals that end the process and come from outside it: a kill, a hang-up, Ctrl+C or
// Ctrl+\ where the terminal sends them, a timer, a limit. A fault of the program's own (SIGSEGV
// and the like) is left to the handlers that diagnose it; the file it leaves has never had the
// name it was meant for.
constexpr std::array endingSignals = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                      SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
std::array<struct sigaction, endingSignals.size()> previous{};
std::once_flag installed;

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load() == holding) ::unlinkat(slot.directoryFd, slot.name, 0);
    for (std::size_t i = 0; i < endingSignals.size(); ++i)
        if (endingSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    ::raise(signal); // delivered with the earlier handling as soon as this handler returns
    errno = savedErrno;
}

void letGo(Slot& slot) {
    ::close(slot.directoryFd);
    slot.directoryFd = -1;
    slot.state.store(freeSlot);
}

} // namespace

void installHandlers() {
    std::call_once(installed, [] {
        for (std::size_t i = 0; i < endingSignals.size(); ++i) {
            ::sigaction(endingSignals[i], nullptr, &previous[i]);
            if (previous[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            action.sa_flags = SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(endingSignals[i], &action, nullptr);
        }
    });
}

int add(int directoryFd, const char* hostName) {
    const std::size_t length = std::strlen(hostName);
    if (length >= nameRoom) return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        int expected = freeSlot;
        if (!slot.state.compare_exchange_strong(expected, changing)) continue;
        slot.directoryFd = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
        if (slot.directoryFd < 0) {
            slot.state.store(freeSlot);
            return -1;
        }
        std::memcpy(slot.name, hostName, length + 1);
        slot.state.store(holding);
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size()) return;
    slots[slot].state.store(changing);
    letGo(slots[slot]);
}

void removeFile(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size()) return;
    Slot& held = slots[slot];
    held.state.store(changing);
    ::unlinkat(held.directoryFd, held.name, 0);
    letGo(held);
}

void holdEndingSignals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals)
        sigaddset(&set, signal);
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

} // namespace snt::temporary_files
