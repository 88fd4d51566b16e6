#pragma once
// The emulated PC's BIOS as the program calls it: video (interrupt 10h) with the text memory,
// keyboard (16h), printer (17h) and disk (13h, function 08h).
//
// A Bios starts with the screen in memory only and no keyboard. openTerminal() puts both on the
// user's terminal; tests give it keys of their own with useKeySource().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "shell/platform/dos.h"
#include "shell/platform/keyboard.h"
#include "shell/platform/machine_settings.h"
#include "shell/platform/printer.h"
#include "shell/platform/terminal_output.h"
#include "shell/platform/text_screen.h"

namespace snt {

class Terminal;

// Video function 03h: DH, DL and CX.
struct CursorState {
    std::uint8_t row = 0, column = 0;
    std::uint16_t shape = 0; // CH start line, CL end line
};

// Disk function 08h.
struct DiskParameters {
    bool carry = false;
    std::uint8_t status = 0;      // AH
    std::uint8_t driveType = 0;   // BL
    std::uint8_t maxCylinder = 0; // CH: 0 when the drive is not there
    std::uint8_t sectors = 0;     // CL
    std::uint8_t maxHead = 0;     // DH
    std::uint8_t driveCount = 0;  // DL: the floppy drives there are
};

// The video the settings ask for: SNT_VIDEO; else monochrome with NO_COLOR set; else VGA where
// the terminal can show the VGA's colour registers (`mode`), and colour text elsewhere.
VideoKind videoKindOf(const MachineSettings& settings, ColourMode mode);

class Bios {
public:
    // The settings must be valid (readMachineSettings gave no error). `dos` outlives the Bios.
    Bios(const MachineSettings& settings, Dos& dos);
    ~Bios();
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // Puts the screen and keyboard on the user's terminal and gives it back at every way out
    // (Dos::terminate, a fatal signal, the Bios's end) and around child programs. With no
    // terminal (/dev/tty cannot be opened, or TERM is dumb) it does nothing and returns false:
    // the screen stays in memory and no escape byte is written anywhere.
    bool openTerminal();
    bool hasTerminal() const { return terminal_ != nullptr; }
    // The program may take the user's terminal: it does so at takeTerminal(), or by itself when
    // it first needs keys (a key wait, or hasKeyboard()), so that a run that shows nothing never
    // touches the terminal. Looking for a waiting key (peekKey) does not take it.
    void allowTerminal() { terminalAllowed_ = true; }
    // Takes the terminal now if it is allowed; true when the terminal is the program's.
    bool takeTerminal();
    // For a run that cannot go on without the terminal (its windows wait for keys from the
    // start): takes it now, and where there is none, or TERM is dumb, one line on standard error
    // says why and the program stops with exit code 2, instead of writing the text of a window
    // that nobody can answer. Keys from a test's script, or a terminal not allowed, need none.
    void requireTerminal();
    // Gives the terminal back, its normal screen shown again, so that what the program writes to
    // standard output from now on stands on it. A later key wait takes it again.
    void giveTerminalBack();

    // Keys from `source` from now on (a test's script); the source outlives its use.
    void useKeySource(KeySource& source);
    // Whether keys can come at all (a terminal or a test's keys). Without, a key wait ends the
    // program, so a window that must not do that (the critical-error window) answers at once.
    // A terminal that is allowed but not yet taken is taken here.
    bool hasKeyboard();
    // What a key wait does when no key can ever come: returns the key word that ends the wait.
    // By default the screen's text goes to standard error and the program stops with exit code 2.
    using KeyStarvedHandler = std::function<std::uint16_t(const TextScreen& screen)>;
    void onKeyStarved(KeyStarvedHandler handler) { keyStarved_ = std::move(handler); }
    // The window that waits for keys now, whose text alone goes to standard error when no key
    // can come; none means the whole screen.
    void setKeyWaitArea(std::optional<TextArea> area) { keyWaitArea_ = area; }
    std::optional<TextArea> keyWaitArea() const { return keyWaitArea_; }

    // --- video (interrupt 10h) --------------------------------------------------------------
    std::uint8_t videoMode() const { return screen_.videoMode(); } // 0Fh: AL
    std::uint8_t activePage() const { return 0; }                  // 0Fh: BH
    CursorState readCursor() const;                                // 03h, page 0
    // 02h for page 0, the only page.
    void setCursorPosition(std::uint8_t row, std::uint8_t column);
    void setCursorShape(std::uint16_t shape); // 01h: CX
    void setBlink(bool blink);                // 10h/03h: BL = 1 blink, BL = 0 bright backgrounds
    DisplayCombination displayCombination() const { return screen_.displayCombination(); } // 1Ah
    // 10h/17h and 10h/12h: `count` DAC registers from `first`, three bytes (0-63) each.
    void readDacBlock(std::uint16_t first, std::uint16_t count, std::uint8_t* rgb) const;
    void setDacBlock(std::uint16_t first, std::uint16_t count, const std::uint8_t* rgb);

    // The text memory of page 0, read and written directly.
    std::span<std::uint8_t, textMemorySize> textMemory() { return screen_.memory(); }
    const TextScreen& screen() const { return screen_; }
    // The rows the windows up now use (bit r for row r), told by whoever draws them: on a
    // terminal of 24 rows one of the other rows, which show only the background, is left out.
    void setWindowRows(std::uint32_t rows) { screen_.setWindowRows(rows); }
    // Shows the text memory on the terminal now. Frames also go out by themselves when the
    // program waits for or looks at a key, and at most 60 times a second at the other calls.
    void present();
    // The same, unless a frame went out less than 1/60 s ago: what is drawn then goes with the
    // next frame.
    void presentIfDue();

    // --- keyboard (interrupt 16h) -----------------------------------------------------------
    // Keys that reach the terminal together (a paste, keys sent at once, fast typing over a slow
    // line) were typed one after another on the PC. So while the program waits for a key, the
    // first of those that come goes into the buffer and the others are held back, one for each
    // of the program's next key waits, as if typed while it waits; when it works instead (it
    // looks for a key with 01h, or prints), they are in the buffer, as typed meanwhile.
    std::uint16_t readKey(); // 00h: AH scan code, AL ASCII
    // 01h: nothing = zero flag set; the key stays.
    std::optional<std::uint16_t> peekKey();
    std::uint8_t shiftFlags(); // 02h
    // What a loop of 01h and 00h at the start of a key read does: every key in the buffer is
    // taken and dropped, those typed while the program worked; keys held back for its key waits
    // are not in the buffer yet.
    void discardWaitingKeys();

    // --- printer (interrupt 17h) ------------------------------------------------------------
    // 00h: DX = 0 for LPT1, 1 for LPT2; returns AH. The port takes the bytes of a job into a
    // buffer of its own and hands them on in blocks (PrinterPort), so a byte's status tells what
    // became of the bytes before it; what became of the last block is known at the job's end.
    std::uint8_t printCharacter(std::uint16_t port, std::uint8_t byte);
    // Ends the port's print job (the last block out, the file closed, a command's input ended
    // and the command waited for) and returns the job's status in the form of AH: what the
    // printer's status after the last byte tells on the PC, which waits for its printer at every
    // byte. A job that the program does not end so ends when it next reads a key.
    std::uint8_t endPrintJob(std::uint16_t port);

    // --- disk (interrupt 13h) ---------------------------------------------------------------
    // 08h: floppy drives A: (0) and B: (1) are there exactly when SNT_DRIVES maps them.
    DiskParameters diskParameters(std::uint8_t drive) const;

private:
    void endPrintJobs();
    void shutDown();
    std::uint16_t starved();

    Dos& dos_;
    std::vector<std::string> environment_; // TERM and COLORTERM tell the terminal's colours
    bool videoChosen_;                     // by SNT_VIDEO or NO_COLOR, not by the terminal
    TextScreen screen_;
    bool dumbTerminal_;
    std::array<bool, 2> floppies_{};
    PrinterPort lpt1_, lpt2_;
    Keyboard keyboard_;
    NoKeys noKeys_;
    KeySource* keys_ = &noKeys_;
    std::unique_ptr<Terminal> terminal_;
    bool terminalAllowed_ = false;
    bool terminalRefused_ = false; // /dev/tty could not be opened: not tried again
    int terminalError_ = 0;        // why it could not: the errno of the step that failed, or 0
    bool terminalRequired_ = false;
    KeyStarvedHandler keyStarved_;
    std::optional<TextArea> keyWaitArea_;
    // Exit actions and the console handover reach the Bios through this while it lives.
    std::shared_ptr<Bios*> alive_;
};

} // namespace snt
