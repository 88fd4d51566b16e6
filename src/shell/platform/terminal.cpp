#include "shell/platform/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "shell/platform/machine_settings.h"

namespace snt {

namespace {

// What the signal handlers need to give the terminal back. A handler can reach no object, so
// this is the one piece of state kept outside one: set when a Terminal opens, cleared when it
// closes, and touched by the handlers only through async-signal-safe calls (write, tcsetattr,
// tcgetpgrp, sigaction, raise).
struct SignalArea {
    volatile sig_atomic_t open = 0;    // a Terminal holds the area
    volatile sig_atomic_t owned = 0;   // the program wants the terminal (it is not handed over)
    volatile sig_atomic_t active = 0;  // the terminal is in the program's state now
    volatile sig_atomic_t repaint = 0; // taken again after a stop: repaint everything
    volatile sig_atomic_t resized = 0;
    int fd = -1;
    int wakeRead = -1, wakeWrite = -1; // a handler wakes a key wait through this pipe
    termios saved{}, raw{};
    // What take and give back write: set by the program while the signals are held.
    char takeBytes[256]{};
    std::size_t takeLength = 0;
    char releaseBytes[256]{};
    std::size_t releaseLength = 0;
};
SignalArea area;

// Signals whose default ends the process: the terminal is given back, then the signal is
// raised again with the handling it had before. The first four also come from a shell's kill;
// SIGPIPE comes from standard output closed under the program.
constexpr std::array fatalSignals = {
    SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
    SIGSYS,  SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
constexpr std::array otherSignals = {SIGTSTP, SIGCONT, SIGWINCH};
std::array<struct sigaction, fatalSignals.size()> previousFatal{};
std::array<bool, fatalSignals.size()> fatalInstalled{};
std::array<struct sigaction, otherSignals.size()> previousOther{};

// A stack of its own for the handlers, so that a stack overflow (SIGSEGV on a full stack) still
// gives the terminal back.
constexpr std::size_t signalStackSize = 256 * 1024;
alignas(16) std::array<char, signalStackSize> signalStack;
stack_t previousSignalStack{};

void writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void giveBack() {
    if (!area.active) return;
    writeAll(area.fd, area.releaseBytes, area.releaseLength);
    ::tcsetattr(area.fd, TCSADRAIN, &area.saved);
    area.active = 0;
}

// Takes the terminal when the program wants it and is in the foreground (a background process
// that touched the terminal would be stopped).
void take() {
    if (!area.owned || area.active || ::tcgetpgrp(area.fd) != ::getpgrp()) return;
    ::tcsetattr(area.fd, TCSADRAIN, &area.raw);
    writeAll(area.fd, area.takeBytes, area.takeLength);
    area.active = 1;
    area.repaint = 1;
}

// How often a program waiting for a key in the background looks whether it has been brought to
// the foreground, in milliseconds.
constexpr int backgroundLook = 100;

void wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(area.wakeWrite, &byte, 1);
}

void onFatalSignal(int signal) {
    // While a child program has the terminal, Ctrl+C and Ctrl+\ are the child's: this program
    // waits for it, as a shell does.
    if (!area.owned && (signal == SIGINT || signal == SIGQUIT)) return;
    int savedErrno = errno;
    giveBack();
    area.owned = 0;
    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        if (fatalSignals[i] == signal) ::sigaction(signal, &previousFatal[i], nullptr);
    ::raise(signal); // delivered as soon as this handler returns
    errno = savedErrno;
}

void onStop(int) {
    int savedErrno = errno;
    giveBack();
    struct sigaction mine {};
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTSTP, &standard, &mine);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr); // the process stops here until SIGCONT
    ::sigaction(SIGTSTP, &mine, nullptr);
    take();
    wake();
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    // Stopped by SIGSTOP, which no handler sees, the terminal was never given back, and the
    // shell has since put its own modes on it: take it again all the same.
    area.active = 0;
    take();
    wake();
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    area.resized = 1;
    wake();
    errno = savedErrno;
}

// Holds back the asynchronous signals while the program itself changes the terminal, so that a
// handler never cuts into a frame or a mode change.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
            sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void installHandlers() {
    stack_t own{};
    own.ss_sp = signalStack.data();
    own.ss_size = signalStack.size();
    ::sigaltstack(&own, &previousSignalStack);
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(fatalSignals[i], nullptr, &previousFatal[i]);
        // A signal ignored when the program started (nohup, a background job) stays ignored.
        fatalInstalled[i] = previousFatal[i].sa_handler != SIG_IGN;
        if (fatalInstalled[i]) ::sigaction(fatalSignals[i], &action, nullptr);
    }
    void (*handlers[])(int) = {onStop, onContinue, onResize};
    for (std::size_t i = 0; i < otherSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = handlers[i];
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(otherSignals[i], &action, &previousOther[i]);
    }
}

void removeHandlers() {
    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        if (fatalInstalled[i]) ::sigaction(fatalSignals[i], &previousFatal[i], nullptr);
    for (std::size_t i = 0; i < otherSignals.size(); ++i)
        ::sigaction(otherSignals[i], &previousOther[i], nullptr);
    ::sigaltstack(&previousSignalStack, nullptr);
}

} // namespace

std::unique_ptr<Terminal> Terminal::open(const TextScreen& screen,
                                         const std::vector<std::string>& environment, int& error) {
    error = 0;
    if (area.open) return nullptr;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    termios saved{};
    int pipeFds[2];
    int readFd = -1;
    if (!::isatty(fd)) {
        error = ENOTTY;
    } else if (::tcgetattr(fd, &saved) != 0) {
        error = errno;
    } else if ((readFd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) < 0) {
        error = errno;
    } else if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = errno;
        ::close(readFd);
    }
    if (error != 0) {
        ::close(fd);
        return nullptr;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // What TERM and COLORTERM say; the terminal's answers may tell more.
    const ColourMode said = colourModeOf(environment, {});
    std::unique_ptr<Terminal> terminal(new Terminal(screen, said, fd, readFd));
    {
        SignalsHeld held;
        area.fd = fd;
        area.saved = saved;
        area.raw = raw;
        area.wakeRead = pipeFds[0];
        area.wakeWrite = pipeFds[1];
        area.active = 0;
        area.repaint = 0;
        area.resized = 0;
        area.owned = 1;
        area.open = 1;
        terminal->updateSequences();
        installHandlers();
        take();
    }
    // The console and a terminal that says it has 24-bit colour are asked nothing (the console
    // would show the questions it does not know), nor is GNU screen, which hands the text of a
    // DCS string to the terminal it runs in.
    const bool gnuScreen = environmentValue(environment, "STY").has_value();
    if (said != ColourMode::Console && said != ColourMode::TrueColour && !gnuScreen)
        terminal->questionsFor_ = environment;
    terminal->startInForeground();
    return terminal;
}

Terminal::Terminal(const TextScreen& screen, ColourMode mode, int fd, int readFd)
    : screen_(screen), fd_(fd), readFd_(readFd), output_(mode) {
    readSize();
}

// Questions and requests go to the terminal only while the program is in the foreground, where it
// holds the terminal in raw mode and reads the answers itself at once. Started in the background
// (with &), it would write them to a terminal whose input is the shell's: the answers ("1;2c")
// would land in the next command typed. So the first time the program finds itself in the
// foreground, and not before, it asks; the colours of the text screen were decided meanwhile from
// TERM and COLORTERM alone, and the answers can still give the frames more colours.
void Terminal::startInForeground() {
    if (started_ || !area.active || ::tcgetpgrp(fd_) != ::getpgrp()) return;
    started_ = true;
    if (questionsFor_) {
        const ColourMode said = output_.colourMode();
        askForAnswers();
        const ColourMode answered = colourModeOf(*questionsFor_, decoder_.answers());
        questionsFor_.reset();
        if (answered != said) {
            output_ = TerminalOutput(answered);
            readSize();
            SignalsHeld held;
            updateSequences();
        }
    }
    askForSize();
}

void Terminal::askForAnswers() {
    // A 24-bit background set and read back (DECRQSS), colour 255 asked for (OSC 4), and last
    // the primary device attributes (CSI c), which every terminal answers after the others.
    static constexpr std::string_view questions =
        "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b]4;255;?\x1b\\\x1b[c";
    decoder_.awaitAnswers();
    writeAll(fd_, questions.data(), questions.size());
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    while (!decoder_.answers().primaryAttributes) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[1] = {{readFd_, POLLIN, 0}};
        int ready = ::poll(fds, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        std::uint8_t bytes[64];
        ssize_t n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        // Keys typed meanwhile wait for the program's first key waits.
        decode(bytes, static_cast<std::size_t>(n), nullptr);
        lastByte_ = std::chrono::steady_clock::now();
    }
}

void Terminal::askForSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
    originalColumns_ = size.ws_col;
    originalRows_ = size.ws_row;
    if (size.ws_col >= textColumns && size.ws_row >= textRows) return;
    // xterm's window operation 8: the text area to 25 rows of 80 columns. A terminal that cannot
    // or may not resize ignores it, and the screen then asks the user for room.
    static constexpr std::string_view request = "\x1b[8;25;80t";
    writeAll(fd_, request.data(), request.size());
    sizeAsked_ = true;
}

void Terminal::updateSequences() {
    std::string takeBytes(output_.takeSequence());
    std::string releaseBytes(output_.releaseSequence());
    // A terminal that took 80 x 25 when asked gets its own size back with it, and is asked
    // again when taken again, unless the user has resized it since.
    if (sizeTaken_ && output_.columns() == textColumns && output_.rows() == textRows) {
        takeBytes += "\x1b[8;25;80t";
        releaseBytes += "\x1b[8;" + std::to_string(originalRows_) + ";" +
                        std::to_string(originalColumns_) + "t";
    }
    area.takeLength = std::min(takeBytes.size(), sizeof area.takeBytes);
    std::copy_n(takeBytes.data(), area.takeLength, area.takeBytes);
    area.releaseLength = std::min(releaseBytes.size(), sizeof area.releaseBytes);
    std::copy_n(releaseBytes.data(), area.releaseLength, area.releaseBytes);
}

Terminal::~Terminal() {
    // What the program last put on the screen (the cursor on row 24 at the end) goes out first.
    present();
    {
        SignalsHeld held;
        area.owned = 0;
        giveBack();
        removeHandlers();
        area.open = 0;
    }
    ::close(area.wakeRead);
    ::close(area.wakeWrite);
    ::close(readFd_);
    ::close(fd_);
    area.fd = area.wakeRead = area.wakeWrite = -1;
}

void Terminal::release() {
    present();
    SignalsHeld held;
    area.owned = 0;
    giveBack();
}

void Terminal::reclaim() {
    {
        SignalsHeld held;
        area.owned = 1;
        take();
    }
    decoder_ = KeyDecoder{};
    restUnread_ = false;
    // What was pasted or typed before the child program ran is not for this one.
    typedWhileWaiting_.clear();
    present();
}

void Terminal::readSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0)
        output_.setSize(size.ws_col, size.ws_row);
    else
        output_.setSize(0, 0);
}

void Terminal::handleEvents() {
    if (area.resized) {
        area.resized = 0;
        readSize();
        output_.invalidate();
        if (sizeAsked_ && output_.columns() == textColumns && output_.rows() == textRows)
            sizeTaken_ = true;
        SignalsHeld held;
        updateSequences();
    }
    if (area.repaint) {
        area.repaint = 0;
        output_.invalidate();
    }
}

void Terminal::present() {
    startInForeground();
    handleEvents();
    pacer_.sent(std::chrono::steady_clock::now());
    SignalsHeld held;
    if (!area.active) return;
    frame_.clear();
    output_.frame(screen_, frame_);
    // One write a frame.
    writeAll(fd_, frame_.data(), frame_.size());
}

void Terminal::presentIfDue() {
    if (area.resized || area.repaint || pacer_.due(std::chrono::steady_clock::now())) present();
}

void Terminal::decode(const std::uint8_t* bytes, std::size_t count, Keyboard* keyboard) {
    std::vector<DecodedKey> keys;
    decoder_.feed(std::span<const std::uint8_t>(bytes, count), keys);
    route(keys, keyboard);
}

void Terminal::route(const std::vector<DecodedKey>& keys, Keyboard* keyboard) {
    for (const DecodedKey& key : keys) {
        // While the program waits, the first key goes into the buffer and the rest of those
        // that came with it wait for the next key waits. At other times (a look while the
        // program works, the start of a key read) a key goes into the buffer, where the rule
        // for keys typed ahead meets it; after keys that wait in the queue, it waits behind them.
        const bool intoBuffer = keyboard != nullptr && !key.pasted && typedWhileWaiting_.empty() &&
                                (!waiting_ || keyboard->empty());
        if (intoBuffer)
            keyboard->push(key);
        else if (typedWhileWaiting_.size() < pasteLimit)
            typedWhileWaiting_.push_back(key);
    }
}

void Terminal::busy(Keyboard& keyboard) {
    // The program works instead of waiting for the next key: by now the user has typed what
    // waits in the queue, so it is in the buffer as if typed meanwhile (what does not fit is
    // lost, as on the PC), for the program's look for Escape and for the next key read's rule.
    while (!typedWhileWaiting_.empty() && keyboard.room() > 0) {
        keyboard.push(typedWhileWaiting_.front());
        typedWhileWaiting_.pop_front();
    }
    typedWhileWaiting_.clear();
}

// A held ESC or unfinished sequence means what it means alone once no byte has come for the
// wait, unless the rest of it was already waiting unread; a paste whose end never came is over
// after a longer wait.
void Terminal::timeOutIfDue(Keyboard& keyboard) {
    const auto quiet = std::chrono::steady_clock::now() - lastByte_;
    if (decoder_.waiting() && !restUnread_ && quiet >= escapeWait) {
        std::vector<DecodedKey> keys;
        decoder_.timeOut(keys);
        route(keys, &keyboard);
    }
    if (decoder_.pasting() && !restUnread_ && quiet >= pasteWait) decoder_.endPaste();
}

int Terminal::pollTimeout(const Keyboard& keyboard, bool wait, bool inBackground) const {
    if (!wait || !keyboard.empty() || endOfInput_) return 0;
    int timeout = -1;
    if (decoder_.waiting() || decoder_.pasting()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            (decoder_.waiting() ? escapeWait : pasteWait) -
            (std::chrono::steady_clock::now() - lastByte_));
        timeout = static_cast<int>(std::max<long>(left.count(), 0));
    }
    // A shell's fg continues only a stopped job: one still running in the background gets no
    // signal when it is given the terminal, so it looks for that itself.
    if (inBackground) timeout = timeout < 0 ? backgroundLook : std::min(timeout, backgroundLook);
    return timeout;
}

void Terminal::readWaitingBytes(Keyboard& keyboard) {
    // While the program works, no more bytes than the buffer has room for keys: a byte gives at
    // most one key, and the rest waits in the terminal until the program takes keys. Keys that
    // wait in the queue (those that came while the program waited, pasted ones, and those after
    // them) have no such limit; while the program waits, everything that has come is read.
    do {
        std::uint8_t bytes[64];
        std::size_t want = waiting_ || decoder_.pasting() || !typedWhileWaiting_.empty()
                               ? sizeof bytes
                               : std::min(sizeof bytes, keyboard.room());
        ssize_t n = ::read(readFd_, bytes, want);
        if (n > 0) {
            decode(bytes, static_cast<std::size_t>(n), &keyboard);
            lastByte_ = std::chrono::steady_clock::now();
            int unread = 0;
            restUnread_ = ::ioctl(readFd_, FIONREAD, &unread) == 0 && unread > 0;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            endOfInput_ = true; // the terminal hung up
            restUnread_ = false;
        } else {
            restUnread_ = false;
        }
    } while (waiting_ && restUnread_ && typedWhileWaiting_.size() < pasteLimit);
}

bool Terminal::collect(Keyboard& keyboard, bool wait) {
    waiting_ = wait;
    for (;;) {
        bool inBackground = false;
        if (area.owned && !area.active) {
            // Not taken yet (started in the background): take it now if this process is in the
            // foreground; otherwise a key typed meanwhile stops it (the read below) until it is.
            SignalsHeld held;
            take();
            inBackground = !area.active;
        }
        startInForeground();
        if (area.resized || area.repaint) present();
        if (keyboard.room() == 0) return true;
        // Keys that came together, and pasted characters, come one a key wait, as typed.
        if (wait && keyboard.empty() && !typedWhileWaiting_.empty()) {
            keyboard.push(typedWhileWaiting_.front());
            typedWhileWaiting_.pop_front();
            return true;
        }

        timeOutIfDue(keyboard);
        pollfd fds[2] = {{readFd_, POLLIN, 0}, {area.wakeRead, POLLIN, 0}};
        int ready = endOfInput_ ? 0 : ::poll(fds, 2, pollTimeout(keyboard, wait, inBackground));
        if (ready < 0 && errno != EINTR) endOfInput_ = true;
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(area.wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            readWaitingBytes(keyboard);
        timeOutIfDue(keyboard);
        if (wait && keyboard.empty() && !typedWhileWaiting_.empty()) continue;
        if (!wait || !keyboard.empty() || endOfInput_) return !keyboard.empty();
    }
}

} // namespace snt
