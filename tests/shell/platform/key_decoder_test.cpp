/*
 * Feeds KeyDecoder the bytes a terminal sends and checks the keys that come out, each a word with
 * the scan code in the high byte and the character in the low byte, plus shift flags. Byte strings
 * pass through feed() whole or byte by byte, and both ways must give the same keys, so a half-read
 * sequence has to survive between calls. When waiting() reports an undecided ending, timeOut()
 * settles it. Pastes and awaited answers are also state kept across calls: a paste lasts until its
 * end marker or endPaste(), and awaitAnswers() must come before the answers do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/platform/key_decoder.h"

namespace snt {
namespace {

constexpr std::uint8_t none = 0;
// Expected keys use the left Shift's flag for every Shift, since the bytes tell only that Shift
// was held and not which one.
constexpr std::uint8_t shift = shift_flag::leftShift;
constexpr std::uint8_t ctrl = shift_flag::ctrl;
constexpr std::uint8_t alt = shift_flag::alt;

// One row of the table. A plain `a` is {0x1E61, none}: 1Eh is the key and 61h the character. With
// Alt the same key gives 0x1E00, its low byte 0.
struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<DecodedKey> keys;
    bool endsWaiting = false; // the bytes end in a lone ESC (or "ESC ["): the wait decides
};

// Returned by value: the range-for that calls this keeps the temporary vector alive for the whole
// loop, so references to its rows stay valid.
std::vector<KeyCase> keyCases() {
    using std::string;
    // The second number of a sequence is one more than the modifier bits, Shift 1, Alt 2 and Ctrl
    // 4: in ESC [1;5A the 5 is 1 + 4, so Up comes as 0x8D00 with Ctrl. Literals such as "\x1b" "a"
    // are split because a hex escape takes in every hex digit that follows, and \x1ba would be a
    // single escape. Ctrl+2 is built with a length because its one byte is NUL, at which a plain
    // literal would end and leave an empty string.
    return {
        {"Up, CSI", "\x1b[A", {{0x4800, none}}},
        {"Down, CSI", "\x1b[B", {{0x5000, none}}},
        {"Right, CSI", "\x1b[C", {{0x4D00, none}}},
        {"Left, CSI", "\x1b[D", {{0x4B00, none}}},
        {"Up, SS3", "\x1bOA", {{0x4800, none}}},
        {"Left, SS3", "\x1bOD", {{0x4B00, none}}},
        {"Ctrl+Up", "\x1b[1;5A", {{0x8D00, ctrl}}},
        {"Ctrl+Left", "\x1b[1;5D", {{0x7300, ctrl}}},
        {"Shift+Down is Down", "\x1b[1;2B", {{0x5000, shift}}},
        {"Home, CSI H", "\x1b[H", {{0x4700, none}}},
        {"Home, SS3 H", "\x1bOH", {{0x4700, none}}},
        {"Home, 1~", "\x1b[1~", {{0x4700, none}}},
        {"Home, 7~", "\x1b[7~", {{0x4700, none}}},
        {"End, CSI F", "\x1b[F", {{0x4F00, none}}},
        {"End, SS3 F", "\x1bOF", {{0x4F00, none}}},
        {"End, 4~", "\x1b[4~", {{0x4F00, none}}},
        {"End, 8~", "\x1b[8~", {{0x4F00, none}}},
        {"Ctrl+Home", "\x1b[1;5H", {{0x7700, ctrl}}},
        {"Ctrl+End", "\x1b[4;5~", {{0x7500, ctrl}}},
        {"PgUp", "\x1b[5~", {{0x4900, none}}},
        {"PgDn", "\x1b[6~", {{0x5100, none}}},
        {"Ctrl+PgDn", "\x1b[6;5~", {{0x7600, ctrl}}},
        {"Ins", "\x1b[2~", {{0x5200, none}}},
        {"Del", "\x1b[3~", {{0x5300, none}}},
        {"F1, SS3", "\x1bOP", {{0x3B00, none}}},
        {"F2, SS3", "\x1bOQ", {{0x3C00, none}}},
        {"F3, SS3", "\x1bOR", {{0x3D00, none}}},
        {"F4, SS3", "\x1bOS", {{0x3E00, none}}},
        {"F1, 11~", "\x1b[11~", {{0x3B00, none}}},
        {"F4, 14~", "\x1b[14~", {{0x3E00, none}}},
        {"F1, Linux console", "\x1b[[A", {{0x3B00, none}}},
        {"F5, Linux console", "\x1b[[E", {{0x3F00, none}}},
        {"F5", "\x1b[15~", {{0x3F00, none}}},
        {"F6", "\x1b[17~", {{0x4000, none}}},
        {"F7", "\x1b[18~", {{0x4100, none}}},
        {"F8", "\x1b[19~", {{0x4200, none}}},
        {"F9", "\x1b[20~", {{0x4300, none}}},
        {"F10", "\x1b[21~", {{0x4400, none}}},
        {"Shift+F1", "\x1b[1;2P", {{0x5400, shift}}},
        {"Ctrl+F5", "\x1b[15;5~", {{0x6200, ctrl}}},
        {"Alt+F10", "\x1b[21;3~", {{0x7100, alt}}},
        {"Tab", "\t", {{0x0F09, none}}},
        {"Shift+Tab", "\x1b[Z", {{0x0F00, shift}}},
        {"Enter", "\r", {{0x1C0D, none}}},
        {"Backspace 7Fh", "\x7f", {{0x0E08, none}}},
        {"Backspace 08h", "\x08", {{0x0E08, none}}},
        {"Escape alone", "\x1b", {{0x011B, none}}, true},
        {"Escape twice", "\x1b\x1b", {{0x011B, none}, {0x011B, none}}, true},
        {"Alt+A: ESC a",
         "\x1b"
         "a",
         {{0x1E00, alt}}},
        {"Alt+Shift+A",
         "\x1b"
         "A",
         {{0x1E00, alt | shift}}},
        {"Alt+1",
         "\x1b"
         "1",
         {{0x7800, alt}}},
        {"Alt+[ alone", "\x1b[", {{0x1A00, alt}}, true},
        {"letter", "a", {{0x1E61, none}}},
        {"capital letter", "A", {{0x1E41, shift}}},
        {"shifted digit", "!", {{0x0221, shift}}},
        {"space", " ", {{0x3920, none}}},
        {"tilde", "~", {{0x297E, shift}}},
        {"Ctrl+A", "\x01", {{0x1E01, ctrl}}},
        {"Ctrl+C", "\x03", {{0x2E03, ctrl}}},
        {"Ctrl+Z", "\x1a", {{0x2C1A, ctrl}}},
        {"Ctrl+J", "\n", {{0x240A, ctrl}}},
        {"Ctrl+_", "\x1f", {{0x0C1F, ctrl}}},
        {"Ctrl+2", string("\0", 1), {{0x0300, ctrl}}},
        {"Ctrl+]", "\x1d", {{0x1B1D, ctrl}}},
        {"Ctrl+Enter, CSI u", "\x1b[13;5u", {{0x1C0A, ctrl}}},
        {"Ctrl+Enter, 27;m;c~", "\x1b[27;5;13~", {{0x1C0A, ctrl}}},
        {"Shift+Enter, CSI u", "\x1b[13;2u", {{0x1C0D, shift}}},
        {"Ctrl+A, CSI u", "\x1b[97;5u", {{0x1E01, ctrl}}},
        {"Ctrl+J, CSI u", "\x1b[106;5u", {{0x240A, ctrl}}},
        {"Ctrl+I, CSI u, not Tab", "\x1b[105;5u", {{0x1709, ctrl}}},
        {"Ctrl+_, CSI u", "\x1b[95;5u", {{0x0C1F, ctrl | shift}}},
        {"Alt+A, 27;m;c~", "\x1b[27;3;97~", {{0x1E00, alt}}},
        {"Ctrl+Tab, CSI u", "\x1b[9;5u", {{0x9400, ctrl}}},
        {"Escape, CSI u", "\x1b[27u", {{0x011B, none}}},
        {"modifier sub-fields ignored", "\x1b[97:65;5:1u", {{0x1E01, ctrl}}},
        {"keypad 0, SS3", "\x1bOp", {{0x5230, none}}},
        {"keypad 8, SS3", "\x1bOx", {{0x4838, none}}},
        {"keypad 9, SS3", "\x1bOy", {{0x4939, none}}},
        {"keypad Enter", "\x1bOM", {{0x1C0D, none}}},
        {"keypad +", "\x1bOk", {{0x4E2B, none}}},
        {"keypad +, Linux console", "\x1bOl", {{0x4E2B, none}}},
        {"keypad -", "\x1bOm", {{0x4A2D, none}}},
        {"keypad *", "\x1bOj", {{0x372A, none}}},
        {"keypad /", "\x1bOo", {{0x352F, none}}},
        {"keypad .", "\x1bOn", {{0x532E, none}}},
        {"keypad 5 without Num Lock", "\x1b[E", {{0x4C00, none}}},
        {"keypad 5, Linux console", "\x1b[G", {{0x4C00, none}}},
        {"keypad 0, kitty", "\x1b[57399u", {{0x5230, none}}},
        {"keypad Enter, kitty", "\x1b[57414u", {{0x1C0D, none}}},
        {"keypad Up, kitty", "\x1b[57419u", {{0x4800, none}}},
        {"UTF-8 e acute", "\xc3\xa9", {{0x0082, none}}},
        {"UTF-8 box drawing", "\xe2\x94\x80", {{0x00C4, none}}},
        {"several keys in one read",
         "ab\x1b[A\r",
         {{0x1E61, none}, {0x3062, none}, {0x4800, none}, {0x1C0D, none}}},
        {"reply to a query dropped",
         "\x1b[?62;22c"
         "x",
         {{0x2D78, none}}},
        {"unknown ~ key dropped",
         "\x1b[99~"
         "x",
         {{0x2D78, none}}},
        {"cut-off sequence, then Ctrl+A", "\x1b[1;\x01", {{0x1E01, ctrl}}},
        {"character without a PC glyph dropped",
         "\xe2\x82\xac"
         "x",
         {{0x2D78, none}}},
    };
}

// Runs each row twice, each time with a new decoder, so that no state left by one row can help or
// spoil the next.
TEST(KeyDecoder, TableFedWholeAndOneByteAtATime) {
    for (const KeyCase& c : keyCases()) {
        for (bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oneByteAtATime ? ", byte by byte" : ", whole"));
            KeyDecoder decoder;
            std::vector<DecodedKey> keys;
            if (oneByteAtATime) {
                // A plain char may be signed, which would make a byte such as C3h negative; the
                // cast hands over the value 0 to 255.
                for (char b : c.bytes)
                    decoder.feed(static_cast<std::uint8_t>(b), keys);
            } else {
                decoder.feed(c.bytes, keys);
            }
            // Must be checked before timeOut(), which clears the state. Rows without the flag
            // prove here that a finished key leaves nothing pending.
            EXPECT_EQ(decoder.waiting(), c.endsWaiting);
            // For a lone ESC this adds 0x011B, for ESC [ it adds Alt+[ as 0x1A00. After ESC ESC
            // the two Escape keys must both be there by now.
            if (decoder.waiting()) decoder.timeOut(keys);
            EXPECT_FALSE(decoder.waiting());
            // Stops the test on a wrong count, since the loop below indexes both vectors with the
            // same i.
            ASSERT_EQ(keys.size(), c.keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(keys[i].word, c.keys[i].word) << std::hex << "key " << i;
                // Flags are compared apart from the word because equal words can differ in them:
                // byte 1Fh gives 0x0C1F with Ctrl, while ESC [95;5u names the character `_` and
                // gives 0x0C1F with Ctrl and Shift.
                EXPECT_EQ(keys[i].shiftFlags, c.keys[i].shiftFlags) << "key " << i;
            }
        }
    }
}

// Splits Ctrl+F5 before its final byte. A prefix must stay pending and give no key, or its digits
// would reach the program as typed text.
TEST(KeyDecoder, AnEscapeSequenceIsNotDecodedBeforeItEnds) {
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    for (char b : std::string("\x1b[15;5")) {
        decoder.feed(static_cast<std::uint8_t>(b), keys);
        // Holds from the first byte on: ESC, ESC [ and each digit or semicolon after them could
        // all still go on.
        EXPECT_TRUE(decoder.waiting());
    }
    EXPECT_TRUE(keys.empty());
    decoder.feed('~', keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].word, 0x6200);
}

// Unlike a lone ESC or ESC [, which stand for keys of their own when the wait ends, a sequence
// that already has parameters gives nothing.
TEST(KeyDecoder, ACutOffSequenceIsDroppedAtTheWait) {
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    decoder.feed("\x1b[1;5", keys);
    decoder.timeOut(keys);
    EXPECT_TRUE(keys.empty());
    decoder.feed("x", keys); // and the next key is read as usual
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].word, 0x2D78);
}

// The keys `bytes` give, fed whole or one byte at a time; a wait at the end times out.
std::vector<DecodedKey> decoded(KeyDecoder& decoder, const std::string& bytes, bool oneByAtATime) {
    // The caller owns the decoder, so an open paste or awaited answers carry over from one call to
    // the next; only the list of keys starts empty.
    std::vector<DecodedKey> keys;
    if (oneByAtATime) {
        for (char b : bytes)
            decoder.feed(static_cast<std::uint8_t>(b), keys);
    } else {
        decoder.feed(bytes, keys);
    }
    // Asked once, after the last byte, so a sequence fed byte by byte is never cut short between
    // its bytes.
    if (decoder.waiting()) decoder.timeOut(keys);
    return keys;
}

// Keys from a paste have the third member set, which tells them from typed ones: in the first case
// the `x` after the end marker has it false again.
TEST(KeyDecoder, ABracketedPasteTypesItsTextAndNoControlKey) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<DecodedKey> keys;
    };
    // In the third case ESC [20 matches the start of the end marker until `b` breaks it. The bytes
    // held back then come out as the text `[20b`, without the ESC. Line ends, tabs and control
    // characters give no key, so pasted text cannot press Enter or Ctrl+C.
    const Case cases[] = {
        {"a path, its line end dropped",
         "\x1b[200~C:\\a\r\n\x1b[201~x",
         {{0x2E43, shift, true},
          {0x273A, shift, true},
          {0x2B5C, none, true},
          {0x1E61, none, true},
          {0x2D78, none, false}}},
        {"tab, Escape and Ctrl+C type nothing",
         "\x1b[200~\t\x1b\x03"
         "b\x1b[201~",
         {{0x3062, none, true}}},
        {"an end that is not one is text",
         "\x1b[200~\x1b[20b\x1b[201~",
         {{0x1A5B, none, true}, {0x0332, none, true}, {0x0B30, none, true}, {0x3062, none, true}}},
        {"a character beyond ASCII", "\x1b[200~\xc3\xa9\x1b[201~", {{0x0082, none, true}}},
        {"an empty paste", "\x1b[200~\x1b[201~", {}},
        {"an end outside a paste", "\x1b[201~y", {{0x1579, none, false}}},
    };
    for (const Case& c : cases) {
        for (bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oneByteAtATime ? ", byte by byte" : ", whole"));
            KeyDecoder decoder;
            std::vector<DecodedKey> keys = decoded(decoder, c.bytes, oneByteAtATime);
            // Also holds for the end marker that arrives outside a paste, which must be swallowed
            // without opening one.
            EXPECT_FALSE(decoder.pasting());
            ASSERT_EQ(keys.size(), c.keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(keys[i], c.keys[i]) << std::hex << keys[i].word << " key " << i;
        }
    }
    // A paste never times out like an Escape; one whose end never comes is ended from outside.
    KeyDecoder decoder;
    // No end marker here, so the paste is still open when this call returns and the checks below
    // see it.
    std::vector<DecodedKey> keys = decoded(decoder, "\x1b[200~ab", false);
    EXPECT_TRUE(decoder.pasting());
    // If this were true, the helper and any caller like it would run the Escape time-out in the
    // middle of a paste.
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(keys.size(), 2u);
    decoder.endPaste();
    // Inside a paste a carriage return is dropped, so getting Enter as 0x1C0D shows that
    // endPaste() brought back normal decoding.
    EXPECT_EQ(decoded(decoder, "\r", false), (std::vector<DecodedKey>{{0x1C0D, none}}));
}

// Sends the replies between two typed letters: neither letter may be lost, and no byte of a reply
// may turn into a key.
TEST(KeyDecoder, TheTerminalsAnswersGiveNoKeyAndAreRead) {
    struct Case {
        const char* what;
        std::string bytes;
        bool trueColour, colour255;
    };
    // The first reply counts as true colour only when it repeats the direct colour 1, 2, 3, with
    // colons or semicolons; 48;5;16 is a palette entry and does not. The colour replies write the
    // same shade with four, two or one digit, as EEEE of FFFF, EE of FF and E of F are all 14/15,
    // and each width must be accepted.
    const Case cases[] = {
        {"xterm", "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\\x1b[?64;1c",
         true, true},
        {"semicolons, OSC ended by BEL",
         "\x1bP1$r48;2;1;2;3m\x1b\\\x1b]4;255;rgb:ee/ee/ee\x07\x1b[?6c", true, true},
        {"a 256-colour terminal", "\x1bP1$r0;48;5;16m\x1b\\\x1b]4;255;rgb:e/e/e\x1b\\\x1b[?1;2c",
         false, true},
        {"DECRQSS refused", "\x1bP0$r\x1b\\\x1b[?1;2c", false, false},
        {"only the primary attributes", "\x1b[?1;2c", false, false},
    };
    for (const Case& c : cases) {
        for (bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oneByteAtATime ? ", byte by byte" : ", whole"));
            KeyDecoder decoder;
            // Has to come before the bytes, because ESC P and ESC ] are otherwise Alt keys and not
            // the start of an answer.
            decoder.awaitAnswers();
            std::vector<DecodedKey> keys = decoded(decoder, "a" + c.bytes + "b", oneByteAtATime);
            EXPECT_EQ(keys, (std::vector<DecodedKey>{{0x1E61, none}, {0x3062, none}}));
            // Set in every case, as each one closes with the CSI ? ... c reply, even when the
            // other questions were refused or left unanswered.
            EXPECT_TRUE(decoder.answers().primaryAttributes);
            EXPECT_EQ(decoder.answers().keepsTrueColour, c.trueColour);
            EXPECT_EQ(decoder.answers().hasColour255, c.colour255);
        }
    }
    // While answers are awaited, ESC P alone is still Alt+P once the wait is over; after the
    // answer to CSI c, ESC ] is Alt+] at once.
    KeyDecoder decoder;
    decoder.awaitAnswers();
    // The capital P adds Shift to Alt. The key comes from the time-out in decoded(), as until then
    // ESC P could begin an answer.
    EXPECT_EQ(decoded(decoder, "\x1bP", false), (std::vector<DecodedKey>{{0x1900, alt | shift}}));
    // The same decoder goes on: its reply ends the waiting for answers, so ESC ] does not swallow
    // the `x` behind it.
    EXPECT_EQ(decoded(decoder, "\x1b[?1;2c\x1b]x", false),
              (std::vector<DecodedKey>{{0x1B00, alt}, {0x2D78, none}}));
    // An ESC P that timed out as a key must not count as an answer.
    EXPECT_FALSE(decoder.answers().keepsTrueColour);
}

} // namespace
} // namespace snt
