#include "shell/platform/key_decoder.h"

#include <array>
#include <optional>

#include "shell/platform/cp437.h"

namespace snt {

namespace {

// Modifier bits as terminals number them (the parameter m is 1 + these).
constexpr int modShift = 1, modAlt = 2, modCtrl = 4;

// The words one key gives alone and with Shift, Ctrl or Alt; 0 where the PC gives none. The BIOS
// looks at Alt first, then Ctrl, then Shift.
struct KeyWords {
    std::uint16_t normal, shift, ctrl, alt;
};

// clang-format off
enum Special : std::uint8_t {
    Escape, Backspace, Tab, Enter,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PageUp, Left, Center, Right, End, Down, PageDown, Insert, Delete,
    Pad0, Pad1, Pad2, Pad3, Pad4, Pad5, Pad6, Pad7, Pad8, Pad9,
    PadDot, PadSlash, PadStar, PadMinus, PadPlus, PadEnter
};
// clang-format on

// Keys that only the enhanced keyboard has (F11, F12, Ctrl+Up, Alt+Home...) keep the words it
// gives them, with ASCII 0.
constexpr KeyWords specialWords[] = {
    {0x011B, 0x011B, 0x011B, 0x0100}, // Escape
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500}, // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, // Enter
    {0x3B00, 0x5400, 0x5E00, 0x6800}, // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100}, // F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00}, // F12
    {0x4700, 0x4700, 0x7700, 0x9700}, // Home
    {0x4800, 0x4800, 0x8D00, 0x9800}, // Up
    {0x4900, 0x4900, 0x8400, 0x9900}, // PgUp
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, // Left
    {0x4C00, 0x4C00, 0x8F00, 0x0000}, // keypad 5 without Num Lock
    {0x4D00, 0x4D00, 0x7400, 0x9D00}, // Right
    {0x4F00, 0x4F00, 0x7500, 0x9F00}, // End
    {0x5000, 0x5000, 0x9100, 0xA000}, // Down
    {0x5100, 0x5100, 0x7600, 0xA100}, // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200}, // Ins
    {0x5300, 0x5300, 0x9300, 0xA300}, // Del
    // The keypad with Num Lock on, as terminals have it: digits; with Shift the cursor keys.
    {0x5230, 0x5200, 0x9200, 0x0000}, // 0
    {0x4F31, 0x4F00, 0x7500, 0x0000},
    {0x5032, 0x5000, 0x9100, 0x0000},
    {0x5133, 0x5100, 0x7600, 0x0000},
    {0x4B34, 0x4B00, 0x7300, 0x0000},
    {0x4C35, 0x4C00, 0x8F00, 0x0000},
    {0x4D36, 0x4D00, 0x7400, 0x0000},
    {0x4737, 0x4700, 0x7700, 0x0000},
    {0x4838, 0x4800, 0x8D00, 0x0000},
    {0x4939, 0x4900, 0x8400, 0x0000}, // 9
    {0x532E, 0x5300, 0x9300, 0x0000}, // .
    {0x352F, 0x352F, 0x9500, 0xA400}, // /
    {0x372A, 0x372A, 0x9600, 0x3700}, // *
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}, // -
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00}, // +
    {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}, // keypad Enter
};

// The keys of the main block that type a character, on the US layout.
struct CharacterKey {
    std::uint8_t scan;
    char normal, shifted;
    std::uint16_t ctrl, alt;
};

constexpr CharacterKey characterKeys[] = {
    {0x02, '1', '!', 0, 0x7800},       {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0, 0x7A00},       {0x05, '4', '$', 0, 0x7B00},
    {0x06, '5', '%', 0, 0x7C00},       {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0, 0x7E00},       {0x09, '8', '*', 0, 0x7F00},
    {0x0A, '9', '(', 0, 0x8000},       {0x0B, '0', ')', 0, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200},  {0x0D, '=', '+', 0, 0x8300},
    {0x10, 'q', 'Q', 0x1011, 0x1000},  {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200},  {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400},  {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600},  {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800},  {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00},  {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1E, 'a', 'A', 0x1E01, 0x1E00},  {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000},  {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200},  {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400},  {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600},  {0x27, ';', ':', 0, 0x2700},
    {0x28, '\'', '"', 0, 0x2800},      {0x29, '`', '~', 0, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00}, {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00},  {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00},  {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100},  {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', 0, 0x3300},       {0x34, '.', '>', 0, 0x3400},
    {0x35, '/', '?', 0, 0x3500},       {0x39, ' ', ' ', 0x3920, 0x3920},
};

std::uint8_t flagsOf(int mods) {
    std::uint8_t flags = 0;
    if ((mods & modShift) != 0) flags |= shift_flag::leftShift;
    if ((mods & modCtrl) != 0) flags |= shift_flag::ctrl;
    if ((mods & modAlt) != 0) flags |= shift_flag::alt;
    return flags;
}

void emit(std::vector<DecodedKey>& keys, const KeyWords& words, int mods) {
    std::uint16_t word = (mods & modAlt) != 0     ? words.alt
                         : (mods & modCtrl) != 0  ? words.ctrl
                         : (mods & modShift) != 0 ? words.shift
                                                  : words.normal;
    if (word != 0) keys.push_back({word, flagsOf(mods)});
}

void emitSpecial(std::vector<DecodedKey>& keys, Special key, int mods) {
    emit(keys, specialWords[key], mods);
}

void emitCharacter(std::vector<DecodedKey>& keys, char32_t c, int mods) {
    if (c >= 0x80) {
        // A character beyond ASCII arrives as the PC's character with scan code 0, as when typed
        // with Alt and the keypad.
        if (std::optional<std::uint8_t> byte = unicodeToCp437(c))
            keys.push_back({*byte, flagsOf(mods & ~(modAlt | modCtrl))});
        return;
    }
    for (const CharacterKey& key : characterKeys) {
        // A shifted character ('A', '!') is its key with Shift, whether or not the terminal
        // reported the Shift.
        bool shifted = key.shifted == static_cast<char>(c) && key.normal != key.shifted;
        if (key.normal != static_cast<char>(c) && !shifted) continue;
        if (shifted) mods |= modShift;
        std::uint16_t scan = static_cast<std::uint16_t>(key.scan << 8);
        KeyWords words{static_cast<std::uint16_t>(scan | static_cast<std::uint8_t>(key.normal)),
                       static_cast<std::uint16_t>(scan | static_cast<std::uint8_t>(key.shifted)),
                       key.ctrl, key.alt};
        emit(keys, words, mods);
        return;
    }
}

// A control byte as the terminal sends it for Ctrl and a key.
void emitControl(std::vector<DecodedKey>& keys, std::uint8_t byte, int mods) {
    switch (byte) {
    case 0x00:
        return emitCharacter(keys, U'2', mods | modCtrl);
    case 0x08: // what many terminals send for Backspace
    case 0x7F:
        return emitSpecial(keys, Backspace, mods);
    case 0x09:
        return emitSpecial(keys, Tab, mods);
    case 0x0D:
        return emitSpecial(keys, Enter, mods);
    case 0x1B:
        return emitSpecial(keys, Escape, mods);
    case 0x1C:
        return emitCharacter(keys, U'\\', mods | modCtrl);
    case 0x1D:
        return emitCharacter(keys, U']', mods | modCtrl);
    case 0x1E:
        return emitCharacter(keys, U'6', mods | modCtrl);
    case 0x1F:
        return emitCharacter(keys, U'-', mods | modCtrl);
    default: // 01h-1Ah: Ctrl+A to Ctrl+Z; 0Ah is Ctrl+J, which the PC gives as ASCII 0Ah
        return emitCharacter(keys, static_cast<char32_t>('a' + byte - 1), mods | modCtrl);
    }
}

// A key number of the "CSI c;m u" and "CSI 27;m;c~" forms: a character code, or one of the kitty
// protocol's numbers for keys that type none.
void emitCode(std::vector<DecodedKey>& keys, int code, int mods) {
    switch (code) {
    case 8:
    case 127:
        return emitSpecial(keys, Backspace, mods);
    case 9:
        return emitSpecial(keys, Tab, mods);
    case 13:
        return emitSpecial(keys, Enter, mods);
    case 27:
        return emitSpecial(keys, Escape, mods);
    default:
        break;
    }
    if (code >= 57399 && code <= 57427) {
        // The kitty protocol's keypad keys, from KP_0 to KP_BEGIN. KP_EQUAL (57415) types '=';
        // KP_SEPARATOR (57416) is the PC's keypad +.
        if (code == 57415) return emitCharacter(keys, U'=', mods);
        static constexpr Special padKeys[] = {
            Pad0,   Pad1,     Pad2,    Pad3,     Pad4,    Pad5,     Pad6,     Pad7,    Pad8,  Pad9,
            PadDot, PadSlash, PadStar, PadMinus, PadPlus, PadEnter, PadEnter, PadPlus, Left,  Right,
            Up,     Down,     PageUp,  PageDown, Home,    End,      Insert,   Delete,  Center};
        return emitSpecial(keys, padKeys[code - 57399], mods);
    }
    if (code >= 0x20 && code != 0x7F && code < 0xE000) emitCharacter(keys, char32_t(code), mods);
}

// The numbers of a parameter string, each up to its first ':' (sub-parameters are not used); an
// empty parameter is 0.
std::vector<int> numbersOf(const std::string& params) {
    std::vector<int> numbers{0};
    bool sub = false;
    for (char c : params) {
        if (c == ';') {
            numbers.push_back(0);
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub && numbers.back() < 1000000) {
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

int modifiersOf(int parameter) {
    return parameter > 1 ? (parameter - 1) & 7 : 0;
}

std::optional<Special> cursorKeyOf(std::uint8_t final) {
    switch (final) {
    case 'A':
        return Up;
    case 'B':
        return Down;
    case 'C':
        return Right;
    case 'D':
        return Left;
    case 'E':
    case 'G': // the Linux console's keypad 5
        return Center;
    case 'F':
        return End;
    case 'H':
        return Home;
    case 'P':
        return F1;
    case 'Q':
        return F2;
    case 'R':
        return F3;
    case 'S':
        return F4;
    default:
        return std::nullopt;
    }
}

} // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::vector<DecodedKey>& keys) {
    for (std::uint8_t byte : bytes)
        feed(byte, keys);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<DecodedKey>& keys) {
    for (char byte : bytes)
        feed(static_cast<std::uint8_t>(byte), keys);
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<DecodedKey>& keys) {
    switch (state_) {
    case State::Ground:
        return ground(byte, false, keys);
    case State::Escape:
        if (byte == '[' || byte == 'O') {
            state_ = byte == '[' ? State::Csi : State::Ss3;
            params_.clear();
        } else if ((byte == 'P' || byte == ']') && awaitingAnswers_) {
            state_ = State::AnswerString;
            answerKind_ = static_cast<char>(byte);
            answerEscape_ = false;
            params_.clear();
        } else if (byte == 0x1B) {
            // Escape, and another ESC that may start something of its own.
            emitSpecial(keys, Escape, 0);
        } else {
            state_ = State::Ground;
            ground(byte, true, keys);
        }
        return;
    case State::Csi:
        if (byte == '[' && params_.empty()) {
            state_ = State::LinuxFunction;
        } else if (byte >= 0x20 && byte <= 0x3F) {
            if (params_.size() < 64) params_.push_back(static_cast<char>(byte));
        } else if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            csi(byte, keys);
        } else {
            // Not a sequence after all: the byte starts afresh.
            state_ = State::Ground;
            feed(byte, keys);
        }
        return;
    case State::Ss3:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            if (params_.size() < 64) params_.push_back(static_cast<char>(byte));
        } else if (byte >= 0x40 && byte <= 0x7E) {
            state_ = State::Ground;
            ss3(byte, keys);
        } else {
            state_ = State::Ground;
            feed(byte, keys);
        }
        return;
    case State::LinuxFunction:
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') return emitSpecial(keys, Special(F1 + byte - 'A'), 0);
        if (byte < 0x20 || byte >= 0x7F) feed(byte, keys);
        return;
    case State::Paste:
        return paste(byte, keys);
    case State::AnswerString:
        return answerString(byte, keys);
    case State::Utf8:
        if ((byte & 0xC0) != 0x80) {
            state_ = State::Ground;
            return feed(byte, keys);
        }
        utf8_ = (utf8_ << 6) | (byte & 0x3F);
        if (--utf8Left_ == 0) {
            state_ = State::Ground;
            emitCharacter(keys, utf8_, alt_ ? modAlt : 0);
        }
        return;
    }
}

void KeyDecoder::ground(std::uint8_t byte, bool alt, std::vector<DecodedKey>& keys) {
    int mods = alt ? modAlt : 0;
    if (byte == 0x1B) {
        state_ = State::Escape;
    } else if (byte < 0x20 || byte == 0x7F) {
        emitControl(keys, byte, mods);
    } else if (byte < 0x80) {
        emitCharacter(keys, byte, mods);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        state_ = State::Utf8;
        alt_ = alt;
        utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        utf8_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    }
}

void KeyDecoder::csi(std::uint8_t final, std::vector<DecodedKey>& keys) {
    // Private markers (replies to queries) and intermediate bytes: nothing a key sends here. The
    // answer to CSI c comes after every answer asked for before it.
    if (!params_.empty() && params_[0] >= '<' && params_[0] <= '?') {
        if (params_[0] == '?' && final == 'c') {
            answers_.primaryAttributes = true;
            awaitingAnswers_ = false;
        }
        return;
    }
    for (char c : params_)
        if (c >= 0x20 && c <= 0x2F) return;
    std::vector<int> n = numbersOf(params_);
    int mods = n.size() >= 2 ? modifiersOf(n[1]) : 0;

    if (final == 'Z') return emitSpecial(keys, Tab, mods | modShift);
    if (final == 'u') return emitCode(keys, n[0], mods);
    if (final == '~') {
        switch (n[0]) {
        case 200:
            state_ = State::Paste;
            pasteEnd_ = 0;
            pasteUtf8Left_ = 0;
            return;
        case 1:
        case 7:
            return emitSpecial(keys, Home, mods);
        case 2:
            return emitSpecial(keys, Insert, mods);
        case 3:
            return emitSpecial(keys, Delete, mods);
        case 4:
        case 8:
            return emitSpecial(keys, End, mods);
        case 5:
            return emitSpecial(keys, PageUp, mods);
        case 6:
            return emitSpecial(keys, PageDown, mods);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return emitSpecial(keys, Special(F1 + n[0] - 11), mods);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return emitSpecial(keys, Special(F6 + n[0] - 17), mods);
        case 23:
            return emitSpecial(keys, F11, mods);
        case 24:
            return emitSpecial(keys, F12, mods);
        case 27:
            if (n.size() >= 3) emitCode(keys, n[2], mods);
            return;
        default:
            return;
        }
    }
    if (std::optional<Special> key = cursorKeyOf(final)) emitSpecial(keys, *key, mods);
}

void KeyDecoder::ss3(std::uint8_t final, std::vector<DecodedKey>& keys) {
    std::vector<int> n = numbersOf(params_);
    int mods = modifiersOf(n.back());
    if (std::optional<Special> key = cursorKeyOf(final)) return emitSpecial(keys, *key, mods);
    if (final >= 'p' && final <= 'y') return emitSpecial(keys, Special(Pad0 + final - 'p'), mods);
    switch (final) {
    case 'M':
        return emitSpecial(keys, PadEnter, mods);
    case 'j':
        return emitSpecial(keys, PadStar, mods);
    case 'k':
    case 'l': // the Linux console sends keypad + as SS3 l
        return emitSpecial(keys, PadPlus, mods);
    case 'm':
        return emitSpecial(keys, PadMinus, mods);
    case 'n':
        return emitSpecial(keys, PadDot, mods);
    case 'o':
        return emitSpecial(keys, PadSlash, mods);
    case 'X':
        return emitCharacter(keys, U'=', mods);
    default:
        return;
    }
}

// --- bracketed paste ----------------------------------------------------------------------------

void KeyDecoder::paste(std::uint8_t byte, std::vector<DecodedKey>& keys) {
    static constexpr std::string_view end = "\x1b[201~";
    if (byte == static_cast<std::uint8_t>(end[pasteEnd_])) {
        if (++pasteEnd_ == end.size()) endPaste();
        return;
    }
    if (pasteEnd_ > 0) {
        // Not the end after all: the bytes after its ESC (a control byte, dropped) are text.
        const std::size_t held = pasteEnd_;
        pasteEnd_ = 0;
        for (std::size_t i = 1; i < held; ++i)
            pasteText(static_cast<std::uint8_t>(end[i]), keys);
        return paste(byte, keys);
    }
    pasteText(byte, keys);
}

void KeyDecoder::pasteText(std::uint8_t byte, std::vector<DecodedKey>& keys) {
    auto emitPasted = [&](char32_t c) {
        std::size_t before = keys.size();
        emitCharacter(keys, c, 0);
        for (std::size_t i = before; i < keys.size(); ++i)
            keys[i].pasted = true;
    };
    if (pasteUtf8Left_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            pasteUtf8_ = (pasteUtf8_ << 6) | (byte & 0x3F);
            if (--pasteUtf8Left_ == 0) emitPasted(pasteUtf8_);
            return;
        }
        pasteUtf8Left_ = 0; // a broken character is dropped
    }
    if (byte >= 0x20 && byte < 0x7F) {
        emitPasted(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        pasteUtf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        pasteUtf8_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    }
    // Control bytes, line ends and tabs included, type nothing.
}

void KeyDecoder::endPaste() {
    if (state_ == State::Paste) state_ = State::Ground;
    pasteEnd_ = 0;
    pasteUtf8Left_ = 0;
}

// --- the terminal's answers ---------------------------------------------------------------------

void KeyDecoder::answerString(std::uint8_t byte, std::vector<DecodedKey>& keys) {
    if (answerEscape_ || byte == 0x07) {
        // ESC \ (or BEL) ends it; an ESC followed by anything else ends it too, and starts
        // afresh.
        const bool escape = answerEscape_;
        answerEscape_ = false;
        state_ = State::Ground;
        readAnswer();
        if (escape && byte != '\\') {
            state_ = State::Escape;
            feed(byte, keys);
        }
        return;
    }
    if (byte == 0x1B) {
        answerEscape_ = true;
        return;
    }
    if (params_.size() < 256) params_.push_back(static_cast<char>(byte));
}

void KeyDecoder::readAnswer() {
    if (answerKind_ == 'P' && params_.size() >= 3 && params_.compare(1, 2, "$r") == 0) {
        // DECRQSS for SGR, asked for after a background of 1,2,3 was set: kept as 24-bit colour
        // when it comes back whole (xterm and others separate by colons, some by semicolons).
        for (std::string_view form : {"48:2:1:2:3", "48:2::1:2:3", "48;2;1;2;3"})
            if (params_.find(form) != std::string::npos) answers_.keepsTrueColour = true;
    }
    if (answerKind_ == ']' && params_.rfind("4;255;", 0) == 0) answers_.hasColour255 = true;
}

void KeyDecoder::timeOut(std::vector<DecodedKey>& keys) {
    State state = state_;
    state_ = State::Ground;
    // Alt+P or Alt+] after all: the answer string never came.
    if (state == State::AnswerString && params_.empty() && !answerEscape_)
        emitCharacter(keys, static_cast<char32_t>(answerKind_ == 'P' ? U'P' : U']'), modAlt);
    answerEscape_ = false;
    if (state == State::Escape) emitSpecial(keys, Escape, 0);
    // The user typed Alt+[ or Alt+O, which begin a CSI or an SS3.
    if (state == State::Csi && params_.empty()) emitCharacter(keys, U'[', modAlt);
    if (state == State::Ss3 && params_.empty()) emitCharacter(keys, U'O', modAlt);
}

} // namespace snt
