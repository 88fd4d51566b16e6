#pragma once
// Long work, a drive scan or a report, stops when the user presses Escape. The command that runs
// it owns one signal from its start: the work calls it at its check points, and the signal looks
// at the keyboard for Escape without taking the key, which stays in the keyboard buffer. Once
// seen, it stays seen until the signal is reset: every check after it says stop.

#include <chrono>
#include <cstdint>

namespace snt {

class Bios;

class StopSignal {
public:
    // The keyboard is looked at no more often than this: on a terminal each look is a system
    // call, and a scan has a check point for every file.
    static constexpr std::chrono::milliseconds usualInterval{10};

    // `interval` 0 looks at the keyboard at every check point (a test that presses a key at one).
    explicit StopSignal(Bios& bios, std::chrono::nanoseconds interval = usualInterval);

    // A check point inside a step of the work (an entry of a listing, an entry of the report):
    // the clock is read only every few dozen of them, so that a check costs nanoseconds. True
    // once Escape has been seen.
    bool check();
    // The start of a step (a directory about to be listed): the clock is read at once.
    bool checkAtStart();
    // Escape was seen; no look at the keyboard.
    bool seen() const { return seen_; }
    // Not seen; the next check looks at the keyboard whatever the time.
    void reset();

private:
    bool look(bool atStart);

    Bios& bios_;
    std::chrono::nanoseconds interval_;
    bool seen_ = false;
    std::uint32_t checkPoints_ = 0;
    std::chrono::steady_clock::time_point lastLook_{};
};

} // namespace snt
