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
    bool operator==(const DecodedKey&) const = default;
};

// A state machine over the bytes: plain characters and control bytes, CSI and SS3 sequences of
// xterm, VTE, tmux and the Linux console, the "CSI 27;m;c~" and "CSI c;m u" forms of keys with
// modifiers, ESC + key as Alt+key, and UTF-8 for characters beyond ASCII. A key the PC has no word
// for, and a sequence it does not know, give nothing.
class KeyDecoder {
public:
    // Decodes one byte; a key it completes is appended to `keys` (never more than one a byte).
    void feed(std::uint8_t byte, std::vector<DecodedKey>& keys);
    void feed(std::span<const std::uint8_t> bytes, std::vector<DecodedKey>& keys);
    void feed(std::string_view bytes, std::vector<DecodedKey>& keys);

    // True while the bytes so far may be the start of a longer sequence: more may come.
    bool waiting() const { return state_ != State::Ground; }
    // No more bytes came within the wait: what is held means what it means alone (a lone ESC is
    // Escape, "ESC [" is Alt+[, a cut-off sequence is dropped).
    void timeOut(std::vector<DecodedKey>& keys);

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

    void ground(std::uint8_t byte, bool alt, std::vector<DecodedKey>& keys);
    void csi(std::uint8_t final, std::vector<DecodedKey>& keys);
    void ss3(std::uint8_t final, std::vector<DecodedKey>& keys);

    State state_ = State::Ground;
    bool alt_ = false;   // an ESC came before the character being collected
    std::string params_; // CSI or SS3 parameter bytes so far
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
};

} // namespace snt
