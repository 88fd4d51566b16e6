/*
 * Checks the bytes that turn a PC text screen into terminal output by feeding them to libvterm and
 * reading the resulting cells back. A test fills a TextScreen, asks TerminalOutput for a frame,
 * feeds it to an EmulatedTerminal and compares characters, colours, blinking and cursor with what
 * the PC would show. The writer remembers what it has sent, so a second frame from the same one
 * holds changes alone, and the terminal must be fed each frame in order. Other tests cover the
 * choice of colour mode, terminals that are too small or large, and the pacing of frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vterm.h>

#include "shell/platform/cp437.h"
#include "shell/platform/terminal_output.h"

namespace snt {
namespace {

// A terminal emulator fed with what the writer sends, read back cell by cell.
class EmulatedTerminal {
public:
    // libvterm takes rows before columns, the other way round from the rest of this class.
    EmulatedTerminal(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        // The writer sends UTF-8. Without this, libvterm would take each byte above 7Fh as a
        // character of its own.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // libvterm keeps the pointer to this table and does not copy it, so the table must outlive
        // the constructor; static sees to that.
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            // A lambda without captures converts to the C function pointer that libvterm wants.
            // The object comes back through user, which is the pointer registered below.
            c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
                auto* self = static_cast<EmulatedTerminal*>(user);
                if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = value->boolean;
                if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
                if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
                if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = value->boolean;
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        // libvterm has no alternate screen to switch to until this is called, and the tests of
        // taking and releasing the terminal depend on one.
        vterm_screen_enable_altscreen(screen_, 1);
        // The screen has to be reset before its first input. The callbacks are registered by then,
        // so properties set by the reset arrive as well.
        vterm_screen_reset(screen_, 1);
    }
    // The screen belongs to the VTerm and goes with it, so there is one thing to free.
    ~EmulatedTerminal() { vterm_free(vt_); }
    // A copy would free the same VTerm twice, and libvterm would go on reporting to the address of
    // the first object.
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // Changes the emulator alone. The writer learns of a new size through its own setSize, so a
    // test has to call both.
    void resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }

    VTermScreenCell cell(int column, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
    // A cell that was never written or was erased holds 0. It reads as a space, so that blank
    // cells compare equal however they became blank.
    char32_t character(int column, int row) const {
        char32_t c = cell(column, row).chars[0];
        return c == 0 ? U' ' : c;
    }
    std::string rowText(int row, int columns) const {
        std::string text;
        for (int column = 0; column < columns; ++column)
            appendUtf8(text, character(column, row));
        return text;
    }
    // Asks libvterm's state layer for the position; it is not among the properties that the
    // callback records.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    // The callback fills these in while bytes are fed, so they describe the terminal after the
    // last feed. The shape is one of libvterm's VTERM_PROP_CURSORSHAPE values.
    bool altScreen = false;
    bool cursorVisible = true;
    int cursorShape = 0;
    bool cursorBlink = false;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// Gives -1 for a colour sent as RGB, so a 24-bit colour cannot pass for one of the palette's.
int indexOf(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

std::uint32_t rgbOf(const VTermColor& colour) {
    // This value lies above the 24 bits that a real colour can fill, so it matches none.
    if (!VTERM_COLOR_IS_RGB(&colour)) return 0xFFFFFFFF;
    return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
           colour.rgb.blue;
}

// Every character and every attribute, spread over the screen.
void fillWithEverything(TextScreen& screen) {
    // Each cell is two bytes, the character and then its attribute. 7 and 13 are odd, so any 256
    // cells in a row from a multiple of 256 go through all characters and all attributes. Adding i
    // / 256 shifts the pairing: cell 0 has character 0 with attribute 0, cell 256 character 0 with
    // attribute 1.
    auto memory = screen.memory();
    for (int i = 0; i < textColumns * textRows; ++i) {
        memory[i * 2] = static_cast<std::uint8_t>(i * 7);
        memory[i * 2 + 1] = static_cast<std::uint8_t>(i * 13 + i / 256);
    }
}

// Asking for a frame also changes the output's memory of the terminal. A frame that is not fed to
// the emulator leaves the two out of step.
std::string frameOf(TerminalOutput& output, const TextScreen& screen) {
    std::string out;
    output.frame(screen, out);
    return out;
}

// The PC has blue in bit 0 and red in bit 2, ANSI the reverse, so PC 1 (blue) becomes 4 and PC 6
// (brown) becomes 3. Intensity, bit 3, is added separately.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST(TerminalOutput, EveryCellShowsItsCharacterAndSixteenColours) {
    for (bool blink : {false, true}) {
        SCOPED_TRACE(blink ? "blinking" : "bright backgrounds");
        TextScreen screen(VideoKind::Color);
        screen.setBlink(blink);
        fillWithEverything(screen);
        TerminalOutput output(ColourMode::TrueColour); // 24-bit is for VGA only
        EmulatedTerminal terminal(80, 25);
        // The sequence that takes the terminal over goes in before the first frame, as in real
        // use.
        terminal.feed(output.takeSequence());
        std::string bytes = frameOf(output, screen);
        // PC characters below 20h have shapes of their own and must be sent as those Unicode
        // characters. A raw 0Ah would move the cursor instead of drawing.
        for (char c : bytes) // no control byte but the ESC of a sequence
            ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\x1b');
        terminal.feed(bytes);

        for (int row = 0; row < textRows; ++row) {
            for (int column = 0; column < textColumns; ++column) {
                SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
                std::uint8_t ch = screen.character(column, row);
                std::uint8_t attribute = screen.attribute(column, row);
                VTermScreenCell cell = terminal.cell(column, row);
                ASSERT_EQ(terminal.character(column, row), ch == 0 ? U' ' : cp437ToUnicode(ch));
                int fg = attribute & 15;
                // With blinking on, bit 7 is the blink flag and three bits remain for the
                // background. Attribute 9Eh is then yellow (index 11) blinking on blue (4); with
                // blinking off it is yellow on bright blue (12).
                int bg = blink ? (attribute >> 4) & 7 : attribute >> 4;
                ASSERT_EQ(indexOf(cell.fg), ansiOfPc[fg & 7] + (fg & 8));
                ASSERT_EQ(indexOf(cell.bg), ansiOfPc[bg & 7] + (bg & 8));
                ASSERT_EQ(cell.attrs.blink != 0, blink && (attribute & 0x80) != 0);
            }
        }
    }
}

TEST(TerminalOutput, VgaOnATrueColourTerminalShowsTheDacColours) {
    TextScreen screen(VideoKind::Vga);
    // With blinking off, bit 7 belongs to the background, so all sixteen colours show up there.
    screen.setBlink(false);
    fillWithEverything(screen);
    TerminalOutput output(ColourMode::TrueColour);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(frameOf(output, screen));

    // Compares with the screen's present colours and not with fixed ones, so the same check serves
    // again after the palette change.
    auto expectDacColours = [&] {
        for (int row = 0; row < textRows; ++row) {
            for (int column = 0; column < textColumns; ++column) {
                std::uint8_t attribute = screen.attribute(column, row);
                VTermScreenCell cell = terminal.cell(column, row);
                Rgb fg = screen.textColour(attribute & 15), bg = screen.textColour(attribute >> 4);
                ASSERT_EQ(rgbOf(cell.fg), (std::uint32_t{fg.red} << 16) | (fg.green << 8) | fg.blue)
                    << column << "," << row;
                ASSERT_EQ(rgbOf(cell.bg), (std::uint32_t{bg.red} << 16) | (bg.green << 8) | bg.blue)
                    << column << "," << row;
            }
        }
    };
    expectDacColours();
    // The standard colours at start: brown is register 14h, bright white 3Fh.
    EXPECT_EQ(screen.textColour(6), (Rgb{0xAA, 0x55, 0x00}));
    EXPECT_EQ(screen.textColour(15), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(screen.textColour(8), (Rgb{0x55, 0x55, 0x55}));

    // A palette change shows at the next frame, in the cells of the colours it changed only.
    const std::uint8_t teal[3] = {0, 40, 40};
    screen.writeDac(0x01, 1, teal); // colour 1
    screen.writeDac(0x3F, 1, teal); // colour 15
    std::string bytes = frameOf(output, screen);
    terminal.feed(bytes);
    EXPECT_EQ(screen.textColour(1), (Rgb{0, 0xA2, 0xA2}));
    expectDacColours();
    // Colours 1 and 15 occur in either half of 60 of the 256 attributes, so fewer than a quarter
    // of the cells need sending. The bound allows 20 bytes for each of the 2,000 cells.
    EXPECT_LT(bytes.size(), 2000u * 20); // not a full repaint
}

// The PC's sixteen colours as the 256-colour terminal's nearest fixed ones: the cube's levels
// 0, 95, 175 and 255 for 00h, 55h, AAh and FFh, the greys from the ramp.
TEST(TerminalOutput, ThePcColoursHaveTheirNearestOfTheFixed256) {
    // A cube colour's index is 16 + 36 * red + 6 * green + blue, with levels 0 to 5. Brown,
    // AA5500h, has levels 3, 1 and 0 and gives 16 + 108 + 6 = 130. The grey ramp starts at 232
    // with value 8 and rises by 10, so 55h (85) is nearest to 88, index 240.
    const std::uint8_t expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
    TextScreen screen(VideoKind::Vga);
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(nearestIndexedColour(screen.textColour(colour)), expected[colour]) << colour;
    // 80h is 128, which the ramp hits exactly: 8 + 10 * 12, index 244. The nearest cube grey is
    // 135.
    EXPECT_EQ(nearestIndexedColour({0x80, 0x80, 0x80}), 244); // a grey between two cube levels
    EXPECT_EQ(nearestIndexedColour({0xFF, 0x00, 0x00}), 196);
}

// The Linux console has eight colours and one intensity bit each: bold brightens the
// foreground, blink the background (which is what the console's blink bit shows). A VGA's
// colour registers go into the console's own palette, and come back out at the end.
TEST(TerminalOutput, OnTheLinuxConsoleEveryAttributeShowsAsThePcShowsIt) {
    for (VideoKind kind : {VideoKind::Color, VideoKind::Vga}) {
        SCOPED_TRACE(kind == VideoKind::Vga ? "VGA" : "colour");
        TextScreen screen(kind);
        screen.setBlink(false);
        fillWithEverything(screen);
        TerminalOutput output(ColourMode::Console);
        EmulatedTerminal terminal(80, 25);
        terminal.feed(output.takeSequence());
        std::string bytes = frameOf(output, screen);
        terminal.feed(bytes);
        for (int row = 0; row < textRows; ++row) {
            for (int column = 0; column < textColumns; ++column) {
                SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
                std::uint8_t attribute = screen.attribute(column, row);
                VTermScreenCell cell = terminal.cell(column, row);
                // The index stays within 0 to 7 here; the bright half of either colour shows in
                // the bold and blink checks instead.
                ASSERT_EQ(indexOf(cell.fg), ansiOfPc[attribute & 7]);
                ASSERT_EQ(cell.attrs.bold != 0, (attribute & 0x08) != 0);
                ASSERT_EQ(indexOf(cell.bg), ansiOfPc[(attribute >> 4) & 7]);
                ASSERT_EQ(cell.attrs.blink != 0, (attribute & 0x80) != 0);
            }
        }
        // The palette: OSC P with the ANSI colour's number and the DAC's colour, for VGA only.
        const bool palette = bytes.find("\x1b]P") != std::string::npos;
        EXPECT_EQ(palette, kind == VideoKind::Vga);
        // The digit after P is the ANSI number in hexadecimal. PC 9 is bright blue: ansiOfPc[1] is
        // 4, plus 8 for intensity makes 12, written c.
        if (kind == VideoKind::Vga) {
            EXPECT_NE(bytes.find("\x1b]P1aa0000\x1b\\"), std::string::npos); // PC 4, red
            EXPECT_NE(bytes.find("\x1b]P3aa5500\x1b\\"), std::string::npos); // PC 6, brown
            EXPECT_NE(bytes.find("\x1b]Pc5555ff\x1b\\"), std::string::npos); // PC 9
            const std::uint8_t teal[3] = {0, 40, 40};
            screen.writeDac(0x01, 1, teal); // colour 1, blue: ANSI 4
            // The cells keep their colour numbers while the console's palette entry changes under
            // them, so one short sequence recolours the whole screen without redrawing it.
            std::string change = frameOf(output, screen);
            EXPECT_NE(change.find("\x1b]P400a2a2\x1b\\"), std::string::npos) << change;
            EXPECT_EQ(change.find("\x1b[2J"), std::string::npos); // not a repaint
            terminal.feed(change);
            EXPECT_EQ(indexOf(terminal.cell(0, 0).fg), ansiOfPc[screen.attribute(0, 0) & 7]);
        }
        // The palette reset is expected for both kinds of display, also for the one that loaded no
        // palette. The sequence is asked for twice, once to search and once to feed, so the second
        // must still leave the alternate screen.
        EXPECT_NE(output.releaseSequence().find("\x1b]R"), std::string::npos);
        terminal.feed(output.releaseSequence());
        EXPECT_FALSE(terminal.altScreen);
    }
}

// A 256-colour terminal shows a VGA's colour registers as the nearest fixed colours, which no
// theme changes; a colour display keeps the terminal's own sixteen.
TEST(TerminalOutput, OnA256ColourTerminalEveryAttributeShowsTheNearestOfTheDacColours) {
    TextScreen screen(VideoKind::Vga);
    screen.setBlink(false);
    fillWithEverything(screen);
    TerminalOutput output(ColourMode::Indexed256);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(output.takeSequence());
    // Takes the expected index from nearestIndexedColour, whose own values are pinned in an
    // earlier test. What is checked here is that each cell uses it.
    auto expectNearest = [&] {
        for (int row = 0; row < textRows; ++row) {
            for (int column = 0; column < textColumns; ++column) {
                SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
                std::uint8_t attribute = screen.attribute(column, row);
                VTermScreenCell cell = terminal.cell(column, row);
                ASSERT_EQ(indexOf(cell.fg),
                          nearestIndexedColour(screen.textColour(attribute & 15)));
                ASSERT_EQ(indexOf(cell.bg),
                          nearestIndexedColour(screen.textColour(attribute >> 4)));
                ASSERT_FALSE(cell.attrs.blink);
            }
        }
    };
    terminal.feed(frameOf(output, screen));
    expectNearest();
    // A palette change shows at the next frame.
    const std::uint8_t teal[3] = {0, 40, 40};
    screen.writeDac(0x3F, 1, teal); // colour 15
    terminal.feed(frameOf(output, screen));
    expectNearest();
    // The new colour is 00A2A2h. A2h (162) is nearest to cube level 3 (175), so the index is 16 +
    // 6 * 3 + 3 = 37.
    EXPECT_EQ(nearestIndexedColour(screen.textColour(15)), 37);

    TextScreen colour(VideoKind::Color);
    // Attribute 1Eh is yellow on blue: foreground 14 becomes 3 + 8 = 11 and background 1 becomes
    // 4, both from the terminal's own sixteen.
    colour.write(0, 0, "x", 0x1E);
    TerminalOutput own(ColourMode::Indexed256);
    EmulatedTerminal second(80, 25);
    second.feed(frameOf(own, colour));
    EXPECT_EQ(indexOf(second.cell(0, 0).fg), 11);
    EXPECT_EQ(indexOf(second.cell(0, 0).bg), 4);
}

TEST(TerminalOutput, TheColourModeComesFromTermColortermAndTheAnswers) {
    struct Case {
        std::vector<std::string> environment;
        TerminalAnswers answers;
        ColourMode mode;
    };
    const TerminalAnswers none{}, trueColour{true, true, false}, colour255{true, false, true};
    // TERM=linux decides before anything else, even against COLORTERM and the terminal's answers.
    // After it come the signs of 24-bit colour, from COLORTERM, a name like xterm-direct or an
    // answer. They beat the 256 colours of a name or an answer, and sixteen colours are left when
    // nothing says more.
    const Case cases[] = {
        {{"TERM=linux"}, none, ColourMode::Console},
        {{"TERM=linux", "COLORTERM=truecolor"}, trueColour, ColourMode::Console},
        {{"TERM=xterm-256color", "COLORTERM=truecolor"}, none, ColourMode::TrueColour},
        {{"TERM=xterm", "COLORTERM=24bit"}, none, ColourMode::TrueColour},
        {{"TERM=xterm-direct"}, none, ColourMode::TrueColour},
        {{"TERM=xterm"}, trueColour, ColourMode::TrueColour},
        {{"TERM=xterm-256color"}, none, ColourMode::Indexed256},
        {{"TERM=screen"}, colour255, ColourMode::Indexed256},
        {{"TERM=screen"}, none, ColourMode::Ansi16},
        {{"TERM=vt220"}, none, ColourMode::Ansi16},
        {{}, none, ColourMode::Ansi16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.empty() ? "nothing" : c.environment[0]);
        EXPECT_EQ(colourModeOf(c.environment, c.answers), c.mode);
    }
}

TEST(TerminalOutput, MonochromeShowsNormalBrightUnderlineReverseAndInvisible) {
    TextScreen screen(VideoKind::Mono);
    screen.setBlink(false);
    struct Case {
        std::uint8_t attribute;
        int fg, bg;
        bool underline;
    };
    // Here the attribute does not pick colours by number. 01h means underlined and not blue, 09h
    // adds brightness to that, 70h is reversed and 00h is black on black. F0h gets a bright
    // background because blinking is off.
    const Case cases[] = {{0x07, 7, 0, false}, {0x0F, 15, 0, false}, {0x01, 7, 0, true},
                          {0x09, 15, 0, true}, {0x70, 0, 7, false},  {0x00, 0, 0, false},
                          {0xF0, 0, 15, false}};
    for (int i = 0; i < 7; ++i)
        screen.write(i, 0, "M", cases[i].attribute);
    // The mode allows 24-bit colour, yet palette indices are expected below, since that colour is
    // kept for a VGA.
    TerminalOutput output(ColourMode::TrueColour);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(frameOf(output, screen));
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{cases[i].attribute});
        VTermScreenCell cell = terminal.cell(i, 0);
        EXPECT_EQ(indexOf(cell.fg), cases[i].fg);
        EXPECT_EQ(indexOf(cell.bg), cases[i].bg);
        EXPECT_EQ(cell.attrs.underline != 0, cases[i].underline);
    }
}

TEST(TerminalOutput, CursorPositionAndShapeFollowTheBios) {
    struct Case {
        std::uint16_t shape;
        bool visible;
        int vtermShape;
    };
    // The high byte is the first scan line and the low byte the last. 0607h fills the two bottom
    // lines and shows as an underline, while 0207h starts high enough for a block. A start below
    // the end, as in 0706h, or bit 5 of the start, as in 2000h, hides the cursor.
    const Case cases[] = {{0x0607, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                          {0x0207, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                          {0x0007, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                          {0x0407, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                          {0x0706, false, 0},
                          {0x2000, false, 0}};
    TextScreen screen;
    TerminalOutput output(ColourMode::Ansi16);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(output.takeSequence());
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << std::hex << c.shape);
        screen.setCursorShape(c.shape);
        // Row and column both move with each case, so a cursor left over from the case before
        // cannot pass.
        screen.setCursor(static_cast<std::uint8_t>(3 + i), static_cast<std::uint8_t>(70 + i));
        ++i;
        terminal.feed(frameOf(output, screen));
        EXPECT_EQ(terminal.cursorVisible, c.visible);
        // A hidden cursor's shape and place have no meaning, so they go unchecked.
        if (!c.visible) continue;
        EXPECT_EQ(terminal.cursorShape, c.vtermShape);
        EXPECT_TRUE(terminal.cursorBlink);
        EXPECT_EQ(terminal.cursor().row, screen.cursorRow());
        EXPECT_EQ(terminal.cursor().col, screen.cursorColumn());
    }
    // A cursor off the screen is not shown.
    screen.setCursorShape(0x0607);
    // Rows run from 0 to 24, so row 25 is the first one off the screen. The visible shape is set
    // again first, because the last case hid the cursor and would have made this pass by itself.
    screen.setCursor(25, 0);
    terminal.feed(frameOf(output, screen));
    EXPECT_FALSE(terminal.cursorVisible);
}

TEST(TerminalOutput, TakeAndReleaseSwitchTheAlternateScreen) {
    EmulatedTerminal terminal(80, 25);
    // Written to the normal screen before the takeover, so the end of the test can tell whether it
    // came back untouched.
    terminal.feed("user's own text");
    TerminalOutput output(ColourMode::Ansi16);
    terminal.feed(output.takeSequence());
    EXPECT_TRUE(terminal.altScreen);
    TextScreen screen;
    screen.write(0, 0, "program", 0x1F);
    // Hides the cursor, so that its return after the release is the release's own doing.
    screen.setCursorShape(0x2000);
    terminal.feed(frameOf(output, screen));
    EXPECT_EQ(terminal.rowText(0, 7), "program");
    EXPECT_FALSE(terminal.cursorVisible);

    terminal.feed(output.releaseSequence());
    EXPECT_FALSE(terminal.altScreen);
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.rowText(0, 15), "user's own text");
}

TEST(TerminalOutput, OnlyChangedCellsAreSent) {
    TextScreen screen;
    fillWithEverything(screen);
    TerminalOutput output(ColourMode::Ansi16);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(frameOf(output, screen));
    // The writer compares the screen with what it sent last, so an unchanged one costs no bytes at
    // all, not even a cursor move.
    EXPECT_EQ(frameOf(output, screen), ""); // nothing changed, nothing sent

    // The cell is written straight into memory, as a DOS program does it, and no call announces
    // the change. The next frame has to find it by comparing.
    screen.memory()[cellOffset(40, 12)] = 'Q';
    screen.memory()[cellOffset(40, 12) + 1] = 0x4E;
    std::string bytes = frameOf(output, screen);
    // Room for a cursor move, the colours and one character, but not for a row of cells.
    EXPECT_LT(bytes.size(), 40u);
    terminal.feed(bytes);
    EXPECT_EQ(terminal.character(40, 12), U'Q');
    EXPECT_EQ(indexOf(terminal.cell(40, 12).fg), 11); // yellow: bright brown
    EXPECT_EQ(indexOf(terminal.cell(40, 12).bg), 1);  // red

    // Turning blinking on changes the cells with attribute bit 7 only.
    screen.setBlink(true);
    // Memory has not changed since the last frame, only the meaning of bit 7. The writer therefore
    // has to compare how cells look and not just their bytes.
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column)
            ASSERT_EQ(terminal.cell(column, row).attrs.blink != 0,
                      (screen.attribute(column, row) & 0x80) != 0);
}

TEST(TerminalOutput, ASmallTerminalShowsWhatFitsAndAsksForMoreRoomUntilItGrows) {
    TextScreen screen;
    fillWithEverything(screen);
    TerminalOutput output(ColourMode::Ansi16);
    // Both the writer and the emulator must have the size before the first frame.
    output.setSize(60, 20);
    EmulatedTerminal terminal(60, 20);
    terminal.feed(frameOf(output, screen));
    // Of the 20 rows, 19 show the screen's top left part. The last one carries the message with
    // the size needed and the size there is.
    for (int row = 0; row < 19; ++row)
        for (int column = 0; column < 60; ++column)
            ASSERT_EQ(terminal.character(column, row),
                      cp437ToUnicode(screen.character(column, row)) == U'\0'
                          ? U' '
                          : cp437ToUnicode(screen.character(column, row)));
    EXPECT_NE(terminal.rowText(19, 60).find("80 x 25"), std::string::npos);
    EXPECT_NE(terminal.rowText(19, 60).find("60 x 20"), std::string::npos);

    // Grown to 101 x 30: everything repainted, the screen in the middle, the rest blank; the
    // cursor where the PC has it, on the screen.
    terminal.resize(101, 30);
    // The spare room is halved and rounded down: (101 - 80) / 2 = 10 columns on the left and (30 -
    // 25) / 2 = 2 rows on top.
    output.setSize(101, 30);
    screen.setCursor(24, 79);
    terminal.feed(frameOf(output, screen));
    // Goes over the whole terminal and not just the picture, so remains of the smaller one, such
    // as its message, would be found.
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 101; ++column) {
            char32_t expected = U' ';
            if (row >= 2 && row < 2 + textRows && column >= 10 && column < 10 + textColumns) {
                std::uint8_t ch = screen.character(column - 10, row - 2);
                expected = ch == 0 ? U' ' : cp437ToUnicode(ch);
            }
            ASSERT_EQ(terminal.character(column, row), expected) << column << "," << row;
        }
    }
    EXPECT_EQ(terminal.cursor().row, 2 + 24);
    EXPECT_EQ(terminal.cursor().col, 10 + 79);
    // A change reaches the right cell.
    screen.memory()[cellOffset(79, 24)] = 'Z';
    terminal.feed(frameOf(output, screen));
    EXPECT_EQ(terminal.character(10 + 79, 2 + 24), U'Z');
    // The column just right of the picture must stay blank after a change in the picture's last
    // cell.
    EXPECT_EQ(terminal.character(10 + 80, 2 + 24), U' ');
}

// Builds the set of rows that setWindowRows takes: bit r stands for screen row r, both ends
// included. rowsFromTo(2, 23) leaves out rows 0, 1 and 24.
std::uint32_t rowsFromTo(int first, int last) {
    std::uint32_t rows = 0;
    for (int r = first; r <= last; ++r)
        rows |= 1u << r;
    return rows;
}

TEST(TerminalOutput, ATerminalOf24RowsLeavesOutARowThatNothingUses) {
    struct Case {
        const char* what;
        std::uint32_t windowRows;
        int cursorRow;                 // -1: hidden
        std::vector<int> repeatedRows; // rows made equal to the row above them
        int leftOut;
    };
    // The first choice is the lowest row that has neither a window nor a visible cursor. If there
    // is none, the lowest row that repeats the one above it goes, again unless the cursor is on
    // it: with 21 and 23 repeated and the cursor on 23, the answer is 21. -1 means that no row can
    // go.
    const Case cases[] = {
        {"no window on the bottom row", rowsFromTo(2, 23), 10, {}, 24},
        {"nothing up", 0, 0, {}, 24},
        {"the bottom row used: the lowest free one", rowsFromTo(1, 24), -1, {}, 0},
        {"a free row between windows", rowsFromTo(0, 12) | rowsFromTo(14, 24), 5, {}, 13},
        {"the cursor on the only free row", rowsFromTo(0, 23), 24, {}, -1},
        {"every row used", TextScreen::allRows, 3, {}, -1},
        {"every row used, two repeated", TextScreen::allRows, 3, {21, 23}, 23},
        {"every row used, the cursor on a repeat", TextScreen::allRows, 23, {21, 23}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        // Neighbouring rows come out different, as characters shift by 80 * 7 = 560, or 48 modulo
        // 256, from one row to the next. The only repeats are those made below.
        fillWithEverything(screen);
        // Copies the row above, characters and attributes both, so the rows listed must not
        // include row 0.
        for (int row : c.repeatedRows)
            std::copy_n(screen.memory().begin() + cellOffset(0, row - 1), textColumns * 2,
                        screen.memory().begin() + cellOffset(0, row));
        screen.setWindowRows(c.windowRows);
        screen.setCursorShape(c.cursorRow < 0 ? 0x2000 : 0x0607);
        // Without max, -1 would become row 255. A hidden cursor therefore stands on row 0, and the
        // case that expects row 0 shows that it does not keep that row.
        screen.setCursor(static_cast<std::uint8_t>(std::max(c.cursorRow, 0)), 7);
        EXPECT_EQ(rowToLeaveOut(screen), c.leftOut);
    }
    // The same characters in other colours are no repeat.
    TextScreen screen;
    fillWithEverything(screen);
    std::copy_n(screen.memory().begin() + cellOffset(0, 9), textColumns * 2,
                screen.memory().begin() + cellOffset(0, 10));
    // Flips one colour bit in one cell of row 10. The result of -1 also shows that a new screen
    // counts all its rows as used.
    screen.memory()[cellOffset(40, 10) + 1] ^= 0x01;
    EXPECT_EQ(rowToLeaveOut(screen), -1);
}

TEST(TerminalOutput, ATerminalOf24RowsShowsEveryOtherRowAndRepaintsWhenAnotherIsLeftOut) {
    TextScreen screen;
    fillWithEverything(screen);
    TerminalOutput output(ColourMode::Ansi16);
    output.setSize(80, 24);
    EmulatedTerminal terminal(80, 24);
    // Compares characters alone and gives false at the first difference; the caller names the row
    // in its message.
    auto shownAs = [&](int terminalRow, int screenRow) {
        for (int column = 0; column < textColumns; ++column) {
            const std::uint8_t ch = screen.character(column, screenRow);
            const char32_t expected = ch == 0 ? U' ' : cp437ToUnicode(ch);
            if (terminal.character(column, terminalRow) != expected) return false;
        }
        return true;
    };
    // Row 11 is the only one without a window, and the cursor is not on it, so it is the one left
    // out.
    screen.setWindowRows(TextScreen::allRows & ~(1u << 11));
    screen.setCursor(20, 5);
    terminal.feed(frameOf(output, screen));
    // Rows above the gap keep their place and those below move up by one: terminal row 11 shows
    // screen row 12, and 23 shows 24.
    for (int row = 0; row < 24; ++row)
        EXPECT_TRUE(shownAs(row, row < 11 ? row : row + 1)) << "terminal row " << row;
    // The cursor moves up with its row: screen row 20 is terminal row 19.
    EXPECT_EQ(terminal.cursor().row, 19);
    EXPECT_EQ(terminal.cursor().col, 5);

    // The window on row 11 is gone, one on row 24 comes: everything moves and is drawn again.
    screen.setWindowRows(rowsFromTo(0, 23));
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < 24; ++row)
        EXPECT_TRUE(shownAs(row, row)) << "terminal row " << row;
    // The place of a single change must follow the new arrangement, in which no row shown is
    // shifted.
    screen.memory()[cellOffset(3, 23)] = 'Z';
    terminal.feed(frameOf(output, screen));
    EXPECT_EQ(terminal.character(3, 23), U'Z');

    // Nothing can be left out: the request for room, as on any smaller terminal.
    screen.setWindowRows(TextScreen::allRows);
    // With 24 rows and nothing to leave out, 23 show the screen and the last one holds the
    // message.
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < 23; ++row)
        EXPECT_TRUE(shownAs(row, row)) << "terminal row " << row;
    EXPECT_NE(terminal.rowText(23, 80).find("80 x 25"), std::string::npos);
}

TEST(FramePacer, LetsAtMostSixtyFramesASecondThrough) {
    FramePacer pacer;
    // Times are passed in, so the test never waits.
    auto start = FramePacer::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(pacer.due(start));
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(5)));
    // A sixtieth of a second is about 16.7 ms, so 16 is too early and 17 is enough. The refused
    // calls at 5 and 16 ms do not push the next frame back.
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(16)));
    EXPECT_TRUE(pacer.due(start + std::chrono::milliseconds(17)));
    // A frame sent out of turn restarts the interval: 40 ms is only 10 after it, while 47 ms is 17
    // after.
    pacer.sent(start + std::chrono::milliseconds(30)); // a frame for a key wait
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(40)));
    EXPECT_TRUE(pacer.due(start + std::chrono::milliseconds(47)));
}

} // namespace
} // namespace snt
