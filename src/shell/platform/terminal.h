#pragma once
// The user's terminal (/dev/tty) as the PC's screen and keyboard: raw mode and the alternate
// screen while the program runs, given back on every way out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/platform/key_decoder.h"
#include "shell/platform/keyboard.h"
#include "shell/platform/terminal_output.h"
#include "shell/platform/text_screen.h"

namespace snt {

class Terminal final : public KeySource {
public:
    // A lone ESC is the Escape key when nothing follows it within this time.
    static constexpr std::chrono::milliseconds escapeWait{10};

    // Takes /dev/tty: raw mode (no echo, no signals from keys, no flow control), the alternate
    // screen, autowrap off, keys with modifiers reported; installs the signal handlers that give
    // the terminal back. Nothing when /dev/tty cannot be opened or is not a terminal, or when
    // another Terminal is open (there is one terminal per process); `error` is then the errno of
    // the step that failed (ENXIO: the process has no terminal), or 0.
    static std::unique_ptr<Terminal> open(const TextScreen& screen, bool trueColour, int& error);
    // Shows the last frame, then gives the terminal back and removes the signal handlers.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows the last frame, then hands the terminal over in its normal state (to a child
    // program, or at the end); keys typed on it then are not the program's, and Ctrl+C and
    // Ctrl+\ stop the child, not this program.
    void release();
    // Takes it again and repaints everything.
    void reclaim();

    // Shows the text screen now.
    void present();
    // Shows it unless a frame went out less than a sixtieth of a second ago.
    void presentIfDue();

    bool collect(Keyboard& keyboard, bool wait) override;

private:
    Terminal(const TextScreen& screen, bool trueColour, int fd, int readFd);
    void handleEvents();
    void readSize();

    const TextScreen& screen_;
    int fd_;
    // The keys are read through a descriptor of their own that never blocks: a read that the
    // system restarts after the process was stopped in the background and continued must not
    // wait for a key before the repaint.
    int readFd_;
    TerminalOutput output_;
    FramePacer pacer_;
    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point lastByte_{};
    // Bytes were still waiting in the terminal after the last read (cut short by the room in the
    // key buffer): a held ESC or unfinished sequence does not time out before they are read, for
    // they came with it.
    bool restUnread_ = false;
    bool endOfInput_ = false;
    std::string frame_;
};

} // namespace snt
