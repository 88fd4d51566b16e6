#pragma once
// Turns the bytes a terminal sends for keys into BIOS key words (scan code high, ASCII low), as
// the PC keyboard's normal, Shift, Ctrl and Alt tables give them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace snt {

// The shift flags of function 16h/02h.
namespace shift_flag {
inline constexpr std::uint8_t leftShift = 0x02;
inline constexpr std::uint8_t ctrl = 0x04;
inline constexpr std::uint8_t alt = 0x08;
} // namespace shift_flag

struct DecodedKey {
    std::uint16_t word = 0;
    std::uint8_t shiftFlags = 0; // the shift keys held with it
    bool pasted = false;         // a character of a bracketed paste
    bool operator==(const DecodedKey&) const = default;
};

// The terminal's answers to the questions the program asks it when it takes it over.
struct TerminalAnswers {
    bool primaryAttributes = false; // the answer to CSI c, which comes after the others
    bool keepsTrueColour = false;   // DECRQSS read back a 24-bit background as it was set
    bool hasColour255 = false;      // OSC 4 told colour 255: a terminal of 256 colours
};

// A state machine over the bytes: plain characters and control bytes, CSI and SS3 sequences of
// xterm, VTE, tmux and the Linux console, the "CSI 27;m;c~" and "CSI c;m u" forms of keys with
// modifiers, ESC + key as Alt+key, and UTF-8 for characters beyond ASCII. A key the PC has no word
// for, and a sequence it does not know, give nothing.
//
// A bracketed paste (CSI 200~ ... CSI 201~) gives its characters as pasted keys; its control
// characters, line ends included, are dropped, so that a paste types text and never presses
// Enter or Escape in a form. The terminal's answers (DCS and OSC strings, CSI ? ... c) give no
// key; while answers are awaited, ESC P and ESC ] begin one, else they are Alt+P and Alt+].
class KeyDecoder {
public:
    // Decodes one byte; a key it completes is appended to `keys` (never more than one a byte).
    void feed(std::uint8_t byte, std::vector<DecodedKey>& keys);
    void feed(std::span<const std::uint8_t> bytes, std::vector<DecodedKey>& keys);
    void feed(std::string_view bytes, std::vector<DecodedKey>& keys);

    // True while the bytes so far may be the start of a longer sequence: more may come.
    bool waiting() const { return state_ != State::Ground && state_ != State::Paste; }
    // No more bytes came within the wait: what is held means what it means alone (a lone ESC is
    // Escape, "ESC [" is Alt+[, a cut-off sequence or answer is dropped).
    void timeOut(std::vector<DecodedKey>& keys);

    // Inside a bracketed paste. A paste whose end never comes is ended by endPaste.
    bool pasting() const { return state_ == State::Paste; }
    void endPaste();

    // Answers are awaited from now on until the answer to CSI c.
    void awaitAnswers() { awaitingAnswers_ = true; }
    const TerminalAnswers& answers() const { return answers_; }

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        Csi,
        Ss3,
        LinuxFunction,
        Utf8,
        Paste,
        AnswerString, // a DCS or OSC string, up to ST or BEL
    };

    void ground(std::uint8_t byte, bool alt, std::vector<DecodedKey>& keys);
    void csi(std::uint8_t final, std::vector<DecodedKey>& keys);
    void ss3(std::uint8_t final, std::vector<DecodedKey>& keys);
    void paste(std::uint8_t byte, std::vector<DecodedKey>& keys);
    void pasteText(std::uint8_t byte, std::vector<DecodedKey>& keys);
    void answerString(std::uint8_t byte, std::vector<DecodedKey>& keys);
    void readAnswer();

    State state_ = State::Ground;
    bool alt_ = false;   // an ESC came before the character being collected
    std::string params_; // CSI or SS3 parameter bytes so far; a DCS or OSC string
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
    // In a paste: how many bytes of the end "ESC [201~" came so far; the UTF-8 character being
    // collected.
    std::size_t pasteEnd_ = 0;
    char32_t pasteUtf8_ = 0;
    int pasteUtf8Left_ = 0;
    bool awaitingAnswers_ = false;
    char answerKind_ = 0;       // 'P' (DCS) or ']' (OSC)
    bool answerEscape_ = false; // an ESC in the string: ST if a backslash follows
    TerminalAnswers answers_;
};

} // namespace snt
