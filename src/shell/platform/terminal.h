#pragma once
// The user's terminal (/dev/tty) as the PC's screen and keyboard: raw mode and the alternate
// screen while the program runs, given back on every way out.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/key_decoder.h"
#include "shell/platform/keyboard.h"
#include "shell/platform/terminal_output.h"
#include "shell/platform/text_screen.h"

namespace snt {

class Terminal final : public KeySource {
public:
    // A lone ESC is the Escape key when nothing follows it within this time.
    static constexpr std::chrono::milliseconds escapeWait{10};
    // How long the terminal's answers are awaited at the start, at most.
    static constexpr std::chrono::milliseconds answerWait{250};
    // A paste whose end has not come after this long without a byte is over.
    static constexpr std::chrono::milliseconds pasteWait{1000};
    // Pasted characters kept for the program, at most; a longer paste is cut.
    static constexpr std::size_t pasteLimit = 4096;

    // Takes /dev/tty: raw mode (no echo, no signals from keys, no flow control), the alternate
    // screen, autowrap off, keys with modifiers reported, bracketed paste; installs the signal
    // handlers that give the terminal back. Then decides from `environment` (TERM, COLORTERM)
    // and the terminal's answers what colours it shows, and asks a terminal smaller than
    // 80 x 25 to take that size: the questions and the request only once the program is in the
    // foreground, which may be later for a program started in the background. Nothing when /dev/tty
    // cannot be opened or is not a terminal, or when another Terminal is open (there is one
    // terminal per process); `error` is then the errno of the step that failed (ENXIO: the process
    // has no terminal), or 0.
    static std::unique_ptr<Terminal> open(const TextScreen& screen,
                                          const std::vector<std::string>& environment, int& error);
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
    void busy(Keyboard& keyboard) override;

    ColourMode colourMode() const { return output_.colourMode(); }

private:
    Terminal(const TextScreen& screen, ColourMode mode, int fd, int readFd);
    // The questions and the request for room, once, when the program is first in the
    // foreground.
    void startInForeground();
    void askForAnswers();
    void askForSize();
    void handleEvents();
    void readSize();
    // The bytes the signal handlers write to take and to give back the terminal.
    void updateSequences();
    // Decodes `count` bytes read from the terminal: the keys after the first of those that come
    // while the program waits, pasted characters, and every key after one of these, wait in order
    // for the program's next key waits.
    void decode(const std::uint8_t* bytes, std::size_t count, Keyboard* keyboard);
    // Into the keyboard, or (after the first key of a wait, pasted, after a key waiting in the
    // queue, or with no keyboard at hand) into the queue.
    void route(const std::vector<DecodedKey>& keys, Keyboard* keyboard);
    // A held ESC or unfinished sequence taken alone, and an unended paste ended, once no byte
    // has come for their waits.
    void timeOutIfDue(Keyboard& keyboard);
    // How long collect's poll may wait, in milliseconds (-1: until something comes).
    int pollTimeout(const Keyboard& keyboard, bool wait, bool inBackground) const;
    // One read of the bytes waiting at the terminal, decoded.
    void readWaitingBytes(Keyboard& keyboard);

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
    // Keys that come in only while the program waits for a key, one a wait: those that came
    // together with the key that ended a wait, pasted characters, and what came after them. The
    // drop rule for keys typed ahead never sees them, unless the program works before it waits
    // again (busy).
    std::deque<DecodedKey> typedWhileWaiting_;
    bool waiting_ = false; // collect() waits for a key
    // The environment that tells the colours, while the terminal's answers are still to be asked
    // for; nothing when the terminal is asked nothing.
    std::optional<std::vector<std::string>> questionsFor_;
    bool started_ = false; // startInForeground() has asked
    // The size the terminal had when it was taken; whether it was asked for 80 x 25 and took it.
    int originalColumns_ = 0, originalRows_ = 0;
    bool sizeAsked_ = false, sizeTaken_ = false;
};

} // namespace snt
