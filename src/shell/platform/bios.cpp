#include "shell/platform/bios.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/platform/terminal.h"

namespace snt {

namespace {

// NO_COLOR set and not empty (as no-color.org has it) asks for no colours.
bool noColour(const MachineSettings& settings) {
    return !environmentValue(settings.hostEnvironment, "NO_COLOR").value_or("").empty();
}

// The errors of opening /dev/tty that mean there is no terminal at all.
bool noTerminalAt(int error) {
    return error == 0 || error == ENXIO || error == ENOENT || error == ENODEV || error == ENOTTY;
}

} // namespace

VideoKind videoKindOf(const MachineSettings& settings, ColourMode mode) {
    if (settings.video == "mono") return VideoKind::Mono;
    if (settings.video == "vga") return VideoKind::Vga;
    if (settings.video == "color") return VideoKind::Color;
    if (noColour(settings)) return VideoKind::Mono;
    return showsDacColours(mode) ? VideoKind::Vga : VideoKind::Color;
}

Bios::Bios(const MachineSettings& settings, Dos& dos)
    : dos_(dos), environment_(settings.hostEnvironment),
      videoChosen_(!settings.video.empty() || noColour(settings)),
      screen_(videoKindOf(settings, colourModeOf(settings.hostEnvironment, {}))),
      dumbTerminal_(environmentValue(settings.hostEnvironment, "TERM") == "dumb"),
      lpt1_(settings.lpt1), lpt2_(settings.lpt2), alive_(std::make_shared<Bios*>(this)) {
    floppies_ = {settings.drives[0].mapped, settings.drives[1].mapped};
    std::weak_ptr<Bios*> alive = alive_;
    dos_.addExitAction([alive] {
        if (std::shared_ptr<Bios*> bios = alive.lock()) (*bios)->shutDown();
    });
}

Bios::~Bios() {
    shutDown();
}

void Bios::shutDown() {
    if (keys_ == terminal_.get()) keys_ = &noKeys_;
    terminal_.reset();
    endPrintJobs();
}

bool Bios::openTerminal() {
    allowTerminal();
    return takeTerminal();
}

bool Bios::takeTerminal() {
    if (terminal_ != nullptr) return true;
    if (!terminalAllowed_ || terminalRefused_ || dumbTerminal_) return false;
    int error = 0;
    terminal_ = Terminal::open(screen_, environment_, error);
    if (terminal_ == nullptr) {
        terminalRefused_ = true;
        terminalError_ = error;
        if (error == EMFILE || error == ENFILE)
            dos_.hostStop("too many open files: the terminal cannot be opened (the host's limit, "
                          "ulimit -n, is reached)");
        // No terminal at all (under cron, setsid, a container without one) is a way to run;
        // a terminal that is there but cannot be used is said, and the run goes on without
        // (a run that needs it says so once, at requireTerminal).
        if (!noTerminalAt(error) && !terminalRequired_)
            std::fprintf(stderr, "snt: the terminal /dev/tty cannot be used: %s\n",
                         std::strerror(error));
        return false;
    }
    // The terminal's answers may show colours that TERM and COLORTERM did not tell.
    if (!videoChosen_)
        screen_.setKind(showsDacColours(terminal_->colourMode()) ? VideoKind::Vga
                                                                 : VideoKind::Color);
    keys_ = terminal_.get();
    std::weak_ptr<Bios*> alive = alive_;
    dos_.setConsoleHandover(
        [alive] {
            std::shared_ptr<Bios*> bios = alive.lock();
            if (bios && (*bios)->terminal_) (*bios)->terminal_->release();
        },
        [alive] {
            std::shared_ptr<Bios*> bios = alive.lock();
            if (bios && (*bios)->terminal_) (*bios)->terminal_->reclaim();
        });
    present();
    return true;
}

void Bios::requireTerminal() {
    if (keys_ != &noKeys_ || !terminalAllowed_) return;
    terminalRequired_ = true;
    if (takeTerminal()) return;
    // Said as a terminal program says it (less, top): what is missing, and what runs without.
    const std::string without = " (snt /SCAN and snt --help run without one)";
    if (dumbTerminal_)
        dos_.hostStop("TERM is dumb: this terminal cannot show the 80 x 25 screen; run snt in a "
                      "terminal such as xterm" +
                      without);
    if (noTerminalAt(terminalError_))
        dos_.hostStop("there is no terminal to show the screen on" + without);
    dos_.hostStop("the terminal /dev/tty cannot be used: " +
                  std::string(std::strerror(terminalError_)) + without);
}

void Bios::giveTerminalBack() {
    if (terminal_ == nullptr) return;
    present();
    if (keys_ == terminal_.get()) keys_ = &noKeys_;
    terminal_.reset();
}

bool Bios::hasKeyboard() {
    if (keys_ == &noKeys_) takeTerminal();
    return keys_ != &noKeys_;
}

void Bios::useKeySource(KeySource& source) {
    keys_ = &source;
}

// --- video ------------------------------------------------------------------------------------

CursorState Bios::readCursor() const {
    return {screen_.cursorRow(), screen_.cursorColumn(), screen_.cursorShape()};
}

void Bios::setCursorPosition(std::uint8_t row, std::uint8_t column) {
    screen_.setCursor(row, column);
    presentIfDue();
}

void Bios::setCursorShape(std::uint16_t shape) {
    screen_.setCursorShape(shape);
    presentIfDue();
}

void Bios::setBlink(bool blink) {
    screen_.setBlink(blink);
    presentIfDue();
}

void Bios::readDacBlock(std::uint16_t first, std::uint16_t count, std::uint8_t* rgb) const {
    screen_.readDac(first, count, rgb);
}

void Bios::setDacBlock(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb) {
    screen_.writeDac(first, count, rgb);
    presentIfDue();
}

void Bios::present() {
    if (terminal_) terminal_->present();
}

void Bios::presentIfDue() {
    if (terminal_) terminal_->presentIfDue();
}

// --- keyboard ---------------------------------------------------------------------------------

std::uint16_t Bios::readKey() {
    // Printing never reads keys: a key read means the print job (if any) is over.
    endPrintJobs();
    keys_->collect(keyboard_, false);
    if (!keyboard_.empty()) {
        presentIfDue();
        return *keyboard_.pop();
    }
    // A terminal not yet taken is taken for the first key the program waits for.
    if (keys_ == &noKeys_) takeTerminal();
    present();
    if (!keys_->collect(keyboard_, true)) return starved();
    return *keyboard_.pop();
}

std::optional<std::uint16_t> Bios::peekKey() {
    // The program looks for a key while it works (for Escape): it is not waiting for one.
    keys_->busy(keyboard_);
    keys_->collect(keyboard_, false);
    presentIfDue();
    return keyboard_.peek();
}

void Bios::discardWaitingKeys() {
    keys_->collect(keyboard_, false);
    keyboard_.clear();
}

std::uint8_t Bios::shiftFlags() {
    keys_->collect(keyboard_, false);
    return keyboard_.shiftFlags();
}

std::uint16_t Bios::starved() {
    if (keyStarved_) return keyStarved_(screen_);
    // Nobody can ever answer: the waiting screen goes to standard error instead.
    if (terminal_) terminal_->release();
    std::string text = keyWaitArea_ ? screen_.text(*keyWaitArea_) : screen_.text();
    std::fwrite(text.data(), 1, text.size(), stderr);
    dos_.terminate(2);
}

// --- printer ----------------------------------------------------------------------------------

std::uint8_t Bios::printCharacter(std::uint16_t port, std::uint8_t byte) {
    keys_->busy(keyboard_); // printing is work, which the keys typed meanwhile do not enter
    if (port == 0) return lpt1_.print(byte);
    if (port == 1) return lpt2_.print(byte);
    return 0x00; // no such port: not selected
}

std::uint8_t Bios::endPrintJob(std::uint16_t port) {
    if (port == 0) return lpt1_.endJob();
    if (port == 1) return lpt2_.endJob();
    return 0x00;
}

void Bios::endPrintJobs() {
    lpt1_.endJob();
    lpt2_.endJob();
}

// --- disk -------------------------------------------------------------------------------------

DiskParameters Bios::diskParameters(std::uint8_t drive) const {
    DiskParameters answer;
    answer.driveCount = static_cast<std::uint8_t>(floppies_[0] + floppies_[1]);
    // A mapped floppy drive is a 1.44 MB drive: 80 cylinders, 2 heads, 18 sectors a track. A
    // drive that is not there answers with everything 0 but the drive count, carry clear, as
    // the AT BIOS does for a drive that is not installed.
    if (drive < 2 && floppies_[drive]) {
        answer.driveType = 0x04;
        answer.maxCylinder = 79;
        answer.sectors = 18;
        answer.maxHead = 1;
    }
    return answer;
}

} // namespace snt
