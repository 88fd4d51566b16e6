/*
 * Reads the text of one source file into screens, which it appends to a list shared by all files.
 * Each line is either a picture row or a directive; a directive is split into tokens and handed to
 * a reader for its keyword, which fills the screen opened last. A faulty line is reported and
 * reading goes on with the next. The checks here concern the form of a line; whether its rows and
 * columns fit the window is left to the layout.
 */
#include "source_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cp437_map.h"
#include "field_line.h"
#include "source_tokens.h"

namespace snt::screen_compiler {

namespace {

namespace format = record_format;

// Names must match exactly, capitals included; an unknown one gives nullopt and the caller reports
// it.
std::optional<std::uint8_t> screenFlagBit(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ScreenFlag>, 5> names{{
        {"Shadow", ScreenFlag::Shadow},
        {"StaysUp", ScreenFlag::StaysUp},
        {"CursorRelative", ScreenFlag::CursorRelative},
        {"BlinkWhileShown", ScreenFlag::BlinkWhileShown},
        {"CustomPalette", ScreenFlag::CustomPalette},
    }};
    for (const auto& [flagName, flag] : names) {
        if (flagName == name) return static_cast<std::uint8_t>(flag);
    }
    return std::nullopt;
}

// A capital letter, then ASCII letters and digits only: "ExitQuestion" passes, "exitQuestion" and
// "Exit_Question" do not.
bool isHandle(std::string_view name) {
    if (name.empty() || name.front() < 'A' || name.front() > 'Z') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// The id is tested and kept as text, so the leading zeros of "00302" survive.
bool isScreenId(std::string_view id) {
    return id.size() == format::screenIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0,5,29": three numbers 0-63.
std::optional<PaletteEntry> parsePaletteEntry(std::string_view entry) {
    const std::size_t first = entry.find(',');
    // A missing first comma is passed on as npos, so the one test below covers both commas.
    // Searching anyway would start at npos + 1, which wraps to 0. For "0,5,29" the commas are at 1
    // and 3, and the parts are "0", "5" and "29".
    const std::size_t second = first == std::string_view::npos ? first : entry.find(',', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::array<std::optional<int>, 3> parts{
        parseInt(entry.substr(0, first)), parseInt(entry.substr(first + 1, second - first - 1)),
        parseInt(entry.substr(second + 1))};
    PaletteEntry rgb{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i] || *parts[i] < 0 || *parts[i] > 63) return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(*parts[i]);
    }
    return rgb;
}

// "value NAME row R cols C-D": one row, a range of columns.
std::optional<ValueLine> parseValueLine(const std::vector<Token>& t, int lineNumber) {
    // Both stay empty when the words do not have the expected shape, so the test below refuses
    // that case along with bad ranges. A row range such as 3-4 is refused because its ends differ.
    std::optional<std::pair<int, int>> row, columns;
    if (t.size() == 6 && t[2].text == "row" && t[4].text == "cols") {
        row = parseRange(t[3].text);
        columns = parseRange(t[5].text);
    }
    if (!row || !columns || row->first != row->second || columns->first < 0 ||
        columns->first > columns->second)
        return std::nullopt;
    return ValueLine{lineNumber, t[1].text, row->first, columns->first, columns->second};
}

// Reads a file line by line. Outside a picture each line is a directive, named by its first
// word; inside one every line up to "end" is a picture row.
class SourceReader {
public:
    // The lines read are views into the file's text, so the file must outlive the reader.
    SourceReader(const SourceFile& file, std::vector<ScreenSource>& screens, ErrorSink& errors)
        : file_(file), screens_(screens), errors_(errors) {}

    void read() {
        const std::vector<std::string_view> lines = splitLines(file_.text);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            lineNumber_ = static_cast<int>(index) + 1;
            // A line's faults name the screen it was read under.
            lineErrors_.emplace(errors_, file_.path, lineNumber_,
                                screen_ != nullptr ? screen_->id : std::string());
            // Tested before anything else, so a picture row that looks like a directive or a
            // comment is kept as drawn.
            if (inPicture_) {
                readPictureRow(lines[index]);
            } else {
                readDirective(lines[index]);
            }
        }
        // The file ended inside a picture. The fault is placed at the line that opened it, since
        // the last line says little. screen_ is set here, because a picture can only start under a
        // screen.
        if (inPicture_) {
            errors_.add(file_.path, screen_->pictureLine, screen_->id,
                        "the picture has no \"end\" line");
        }
    }

private:
    // Needs lineErrors_, which read() fills before it hands a line on.
    void fail(std::string message) const { lineErrors_->fail(std::move(message)); }

    void readPictureRow(std::string_view line) {
        // Only the bare word closes the picture; with a blank before or after it, the line is a
        // row.
        if (line == "end") {
            inPicture_ = false;
            return;
        }
        auto characters = decodeUtf8(line);
        if (!characters) {
            fail("the picture row is not valid UTF-8");
            // An empty row stands in for the unreadable one, so the rows after it keep their
            // numbers.
            characters.emplace();
        }
        // Drops one closing mark at most, and only at the very end: "ab  ¦" becomes four cells,
        // the two blanks included.
        if (!characters->empty() && characters->back() == pictureRowEnd) characters->pop_back();
        screen_->picture.push_back(std::move(*characters));
        // Pushed together with the row, so that both lists keep the same length and index.
        screen_->pictureRowLines.push_back(lineNumber_);
    }

    void readDirective(std::string_view line) {
        std::string problem;
        const auto tokens = tokenize(line, problem);
        if (!tokens) {
            fail(problem);
            return;
        }
        // The keyword is read from the first token, so a line without tokens must leave here.
        if (tokens->empty()) return;
        const std::string& keyword = (*tokens)[0].text;
        // Comes before the null test because it is the one directive allowed with no screen open;
        // the branches after that test can use screen_ freely.
        if (keyword == "screen") {
            readScreenLine(*tokens);
        } else if (screen_ == nullptr) {
            fail("\"" + keyword + "\" outside a screen");
        } else if (keyword == "picture") {
            readPictureLine();
        } else if (keyword == "at" || keyword == "size" || keyword == "flags") {
            // Any of the three words may open the line, so the reader gets the tokens from the
            // first one on.
            readPlacementLine(*tokens);
        } else if (keyword == "palette") {
            readPaletteLine(*tokens);
        } else if (keyword == "colour") {
            readColourLine(*tokens);
        } else if (keyword == "field") {
            if (auto field = readFieldLine(*tokens, lineNumber_, *lineErrors_))
                screen_->fields.push_back(std::move(*field));
        } else if (keyword == "value") {
            readValueLine(*tokens);
        } else if (keyword == "item") {
            readItemLine(*tokens);
        } else {
            fail("unknown line \"" + keyword + "\"");
        }
    }

    // "screen ID Handle" starts a screen; the lines that follow belong to it.
    void readScreenLine(const std::vector<Token>& tokens) {
        // Growing the vector may move the screens and leave the old pointer dangling, so screen_
        // is taken again at once. Nothing else may append to the list while a file is being read.
        screens_.emplace_back();
        screen_ = &screens_.back();
        // Path and line are set before the words are counted. Even a faulty screen line therefore
        // opens a screen, and the lines under it are not reported as outside one.
        screen_->path = file_.path;
        screen_->line = lineNumber_;
        if (tokens.size() < 3) {
            fail("a screen line names the screen id and the record's handle");
            return;
        }
        screen_->id = tokens[1].text;
        screen_->handle = tokens[2].text;
        if (!isScreenId(screen_->id)) fail("the screen id must be five digits");
        if (!isHandle(screen_->handle)) {
            // Goes straight to the sink with the new id, because lineErrors_ was made before this
            // line's id was known.
            errors_.add(file_.path, lineNumber_, screen_->id,
                        "the handle \"" + screen_->handle + "\" is not a CamelCase name");
        }
    }

    void readPictureLine() {
        // 0 means no picture so far. After the fault the rows are still read up to "end", so they
        // are not mistaken for directives.
        if (screen_->pictureLine != 0) fail("a second picture");
        screen_->pictureLine = lineNumber_;
        inPicture_ = true;
    }

    // "at C,R", "size WxH" and "flags NAME..." in any order on one line; "flags" takes the
    // rest of the line.
    void readPlacementLine(const std::vector<Token>& tokens) {
        // `at` and `size` step t over their value. In "at 22,10 size 36x5 flags Shadow" the words
        // are met at 0, 2 and 4, and the flags are read from 5. An `at` or `size` that ends the
        // line has no value and is reported as unexpected.
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const std::string& word = tokens[t].text;
            const bool hasValue = t + 1 < tokens.size();
            if (word == "at" && hasValue) {
                screen_->at = parsePair(tokens[++t].text, ',');
                screen_->atLine = lineNumber_;
                if (!screen_->at) fail("at takes column,row");
            } else if (word == "size" && hasValue) {
                screen_->size = parsePair(tokens[++t].text, 'x');
                if (!screen_->size) fail("size takes widthxheight");
            } else if (word == "flags") {
                readFlags(tokens, t + 1);
                return;
            } else {
                fail("unexpected \"" + word + "\"");
            }
        }
    }

    // Flags add up over the words and over several lines. "none" sets nothing and clears nothing,
    // and a repeated flag has no further effect.
    void readFlags(const std::vector<Token>& tokens, std::size_t first) {
        for (std::size_t t = first; t < tokens.size(); ++t) {
            const std::string& flag = tokens[t].text;
            if (flag == "none") continue;
            if (auto bit = screenFlagBit(flag)) {
                screen_->flags |= *bit;
            } else {
                fail("unknown screen flag \"" + flag + "\"");
            }
        }
    }

    void readPaletteLine(const std::vector<Token>& tokens) {
        // The entries may be spread over several lines; the first of them is remembered as the
        // palette's line.
        if (screen_->paletteLine == 0) screen_->paletteLine = lineNumber_;
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            if (auto rgb = parsePaletteEntry(tokens[t].text)) {
                screen_->palette.push_back(*rgb);
            } else {
                fail("a palette entry is red,green,blue, each 0-63: \"" + tokens[t].text + "\"");
            }
        }
    }

    void readColourLine(const std::vector<Token>& tokens) {
        ColourLine colour;
        colour.line = lineNumber_;
        auto attribute = tokens.size() > 1 ? parseAttribute(tokens[1].text) : std::nullopt;
        if (!attribute) {
            fail("colour takes a two-digit hexadecimal attribute");
            return;
        }
        colour.attribute = *attribute;
        for (std::size_t t = 2; t < tokens.size(); ++t) {
            // Steps t past the range it reads. A bad word drops the whole line, so no half-read
            // block reaches the colours.
            if (!readColourWord(tokens, t, colour)) return;
        }
        screen_->colours.push_back(colour);
    }

    // "frame", or "row"/"rows"/"col"/"cols" with a range; false when the line is given up.
    bool readColourWord(const std::vector<Token>& tokens, std::size_t& t, ColourLine& colour) {
        const std::string& word = tokens[t].text;
        if (word == "frame") {
            colour.kind = ColourLine::Kind::Frame;
            return true;
        }
        if ((word != "row" && word != "rows" && word != "col" && word != "cols") ||
            t + 1 >= tokens.size()) {
            fail("unexpected \"" + word + "\" in a colour line");
            return false;
        }
        auto range = parseRange(tokens[++t].text);
        // "17-2" is refused, not turned round.
        if (!range || range->first > range->second || range->first < 0) {
            fail("a bad range after \"" + word + "\"");
            return false;
        }
        // A range that is not given keeps its -1, so "row 1" alone covers every column of that
        // row.
        colour.kind = ColourLine::Kind::Block;
        // Only the four range words get this far, so the first letter tells rows from columns.
        if (word[0] == 'r') {
            colour.firstRow = range->first;
            colour.lastRow = range->second;
        } else {
            colour.firstColumn = range->first;
            colour.lastColumn = range->second;
        }
        return true;
    }

    void readValueLine(const std::vector<Token>& tokens) {
        if (std::optional<ValueLine> value = parseValueLine(tokens, lineNumber_))
            screen_->values.push_back(*value);
        else
            fail("a value line is \"value NAME row R cols C-D\"");
    }

    void readItemLine(const std::vector<Token>& tokens) {
        // Items go to the field read last, so they must follow their choice list before the next
        // field line.
        if (screen_->fields.empty() || screen_->fields.back().kind != FieldKind::ChoiceList) {
            fail("an item belongs under a ChoiceList field");
            return;
        }
        // The quotes are required even for a single word, and exactly one text may follow the
        // keyword.
        if (tokens.size() != 2 || !tokens[1].quoted) {
            fail("an item is one quoted text");
            return;
        }
        screen_->fields.back().items.push_back({lineNumber_, tokens[1].text});
    }

    const SourceFile& file_;
    std::vector<ScreenSource>& screens_;
    ErrorSink& errors_;
    // Points into screens_ and is null until this file's first screen line.
    ScreenSource* screen_ = nullptr; // the screen being read
    bool inPicture_ = false;
    int lineNumber_ = 0;
    // Made anew for each line, as it carries the line number and the screen id; empty until read()
    // starts.
    std::optional<LineErrors> lineErrors_;
};

} // namespace

// Each file gets its own reader, so neither an open screen nor an unfinished picture carries over
// into the next file.
void readSourceFile(const SourceFile& file, std::vector<ScreenSource>& screens, ErrorSink& errors) {
    SourceReader(file, screens, errors).read();
}

} // namespace snt::screen_compiler
