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
    EmulatedTerminal(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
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
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~EmulatedTerminal() { vterm_free(vt_); }
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }

    VTermScreenCell cell(int column, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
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
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    bool altScreen = false;
    bool cursorVisible = true;
    int cursorShape = 0;
    bool cursorBlink = false;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

int indexOf(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

std::uint32_t rgbOf(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_RGB(&colour)) return 0xFFFFFFFF;
    return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
           colour.rgb.blue;
}

// Every character and every attribute, spread over the screen.
void fillWithEverything(TextScreen& screen) {
    auto memory = screen.memory();
    for (int i = 0; i < textColumns * textRows; ++i) {
        memory[i * 2] = static_cast<std::uint8_t>(i * 7);
        memory[i * 2 + 1] = static_cast<std::uint8_t>(i * 13 + i / 256);
    }
}

std::string frameOf(TerminalOutput& output, const TextScreen& screen) {
    std::string out;
    output.frame(screen, out);
    return out;
}

constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST(TerminalOutput, EveryCellShowsItsCharacterAndSixteenColours) {
    for (bool blink : {false, true}) {
        SCOPED_TRACE(blink ? "blinking" : "bright backgrounds");
        TextScreen screen(VideoKind::Color);
        screen.setBlink(blink);
        fillWithEverything(screen);
        TerminalOutput output(/*trueColour=*/true); // 24-bit is for VGA only
        EmulatedTerminal terminal(80, 25);
        terminal.feed(TerminalOutput::takeSequence());
        std::string bytes = frameOf(output, screen);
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
    screen.setBlink(false);
    fillWithEverything(screen);
    TerminalOutput output(true);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(frameOf(output, screen));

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
    EXPECT_LT(bytes.size(), 2000u * 20); // not a full repaint
}

TEST(TerminalOutput, MonochromeShowsNormalBrightUnderlineReverseAndInvisible) {
    TextScreen screen(VideoKind::Mono);
    screen.setBlink(false);
    struct Case {
        std::uint8_t attribute;
        int fg, bg;
        bool underline;
    };
    const Case cases[] = {{0x07, 7, 0, false}, {0x0F, 15, 0, false}, {0x01, 7, 0, true},
                          {0x09, 15, 0, true}, {0x70, 0, 7, false},  {0x00, 0, 0, false},
                          {0xF0, 0, 15, false}};
    for (int i = 0; i < 7; ++i)
        screen.write(i, 0, "M", cases[i].attribute);
    TerminalOutput output(true);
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
    const Case cases[] = {{0x0607, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                          {0x0207, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                          {0x0007, true, VTERM_PROP_CURSORSHAPE_BLOCK},
                          {0x0407, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
                          {0x0706, false, 0},
                          {0x2000, false, 0}};
    TextScreen screen;
    TerminalOutput output(false);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(TerminalOutput::takeSequence());
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << std::hex << c.shape);
        screen.setCursorShape(c.shape);
        screen.setCursor(static_cast<std::uint8_t>(3 + i), static_cast<std::uint8_t>(70 + i));
        ++i;
        terminal.feed(frameOf(output, screen));
        EXPECT_EQ(terminal.cursorVisible, c.visible);
        if (!c.visible) continue;
        EXPECT_EQ(terminal.cursorShape, c.vtermShape);
        EXPECT_TRUE(terminal.cursorBlink);
        EXPECT_EQ(terminal.cursor().row, screen.cursorRow());
        EXPECT_EQ(terminal.cursor().col, screen.cursorColumn());
    }
    // A cursor off the screen is not shown.
    screen.setCursorShape(0x0607);
    screen.setCursor(25, 0);
    terminal.feed(frameOf(output, screen));
    EXPECT_FALSE(terminal.cursorVisible);
}

TEST(TerminalOutput, TakeAndReleaseSwitchTheAlternateScreen) {
    EmulatedTerminal terminal(80, 25);
    terminal.feed("user's own text");
    terminal.feed(TerminalOutput::takeSequence());
    EXPECT_TRUE(terminal.altScreen);
    TextScreen screen;
    screen.write(0, 0, "program", 0x1F);
    screen.setCursorShape(0x2000);
    TerminalOutput output(false);
    terminal.feed(frameOf(output, screen));
    EXPECT_EQ(terminal.rowText(0, 7), "program");
    EXPECT_FALSE(terminal.cursorVisible);

    terminal.feed(TerminalOutput::releaseSequence());
    EXPECT_FALSE(terminal.altScreen);
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.rowText(0, 15), "user's own text");
}

TEST(TerminalOutput, OnlyChangedCellsAreSent) {
    TextScreen screen;
    fillWithEverything(screen);
    TerminalOutput output(false);
    EmulatedTerminal terminal(80, 25);
    terminal.feed(frameOf(output, screen));
    EXPECT_EQ(frameOf(output, screen), ""); // nothing changed, nothing sent

    screen.memory()[cellOffset(40, 12)] = 'Q';
    screen.memory()[cellOffset(40, 12) + 1] = 0x4E;
    std::string bytes = frameOf(output, screen);
    EXPECT_LT(bytes.size(), 40u);
    terminal.feed(bytes);
    EXPECT_EQ(terminal.character(40, 12), U'Q');
    EXPECT_EQ(indexOf(terminal.cell(40, 12).fg), 11); // yellow: bright brown
    EXPECT_EQ(indexOf(terminal.cell(40, 12).bg), 1);  // red

    // Turning blinking on changes the cells with attribute bit 7 only.
    screen.setBlink(true);
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column)
            ASSERT_EQ(terminal.cell(column, row).attrs.blink != 0,
                      (screen.attribute(column, row) & 0x80) != 0);
}

TEST(TerminalOutput, ASmallTerminalShowsWhatFitsAndAsksForMoreRoomUntilItGrows) {
    TextScreen screen;
    fillWithEverything(screen);
    TerminalOutput output(false);
    output.setSize(60, 20);
    EmulatedTerminal terminal(60, 20);
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < 19; ++row)
        for (int column = 0; column < 60; ++column)
            ASSERT_EQ(terminal.character(column, row),
                      cp437ToUnicode(screen.character(column, row)) == U'\0'
                          ? U' '
                          : cp437ToUnicode(screen.character(column, row)));
    EXPECT_NE(terminal.rowText(19, 60).find("80 x 25"), std::string::npos);
    EXPECT_NE(terminal.rowText(19, 60).find("60 x 20"), std::string::npos);

    // Grown to 100 x 30: everything repainted, the screen at the top left, the rest blank.
    terminal.resize(100, 30);
    output.setSize(100, 30);
    terminal.feed(frameOf(output, screen));
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 100; ++column) {
            char32_t expected = U' ';
            if (row < textRows && column < textColumns) {
                std::uint8_t ch = screen.character(column, row);
                expected = ch == 0 ? U' ' : cp437ToUnicode(ch);
            }
            ASSERT_EQ(terminal.character(column, row), expected) << column << "," << row;
        }
    }
}

TEST(FramePacer, LetsAtMostSixtyFramesASecondThrough) {
    FramePacer pacer;
    auto start = FramePacer::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(pacer.due(start));
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(5)));
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(16)));
    EXPECT_TRUE(pacer.due(start + std::chrono::milliseconds(17)));
    pacer.sent(start + std::chrono::milliseconds(30)); // a frame for a key wait
    EXPECT_FALSE(pacer.due(start + std::chrono::milliseconds(40)));
    EXPECT_TRUE(pacer.due(start + std::chrono::milliseconds(47)));
}

} // namespace
} // namespace snt
