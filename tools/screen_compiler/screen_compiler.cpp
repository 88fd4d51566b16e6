#include "screen_compiler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "cp437_map.h"
#include "screen/bound_variable.h"
#include "screen/record_format.h"
#include "shell/platform/little_endian.h"

namespace snt::screen_compiler {

std::string CompileError::describe() const {
    std::string text = path + ":" + std::to_string(line) + ": ";
    if (!screenId.empty()) text += "screen " + screenId + ": ";
    return text + message;
}

namespace {

namespace format = record_format;

constexpr char32_t rowEnd = U'\u00A6'; // closes a picture row; not a CP437 character

struct Token {
    std::string text;
    bool quoted = false;
};

struct ColourLine {
    enum class Kind { Rest, Block, Frame };
    int line = 0;
    std::uint8_t attribute = 0;
    Kind kind = Kind::Rest;
    int firstRow = -1;
    int lastRow = -1;
    int firstColumn = -1;
    int lastColumn = -1;
};

struct OptionSource {
    OptionCode code{};
    std::vector<std::uint8_t> data;
};

struct ItemSource {
    int line = 0;
    std::string text;
};

struct FieldSource {
    int line = 0;
    char32_t marker = 0;
    FieldKind kind = FieldKind::TextEntry;
    std::string variable; // the bound variable, or a table list's record table
    std::string result;   // a list's result variable
    std::optional<std::uint8_t> attribute;
    std::uint8_t flags = 0;
    std::vector<OptionSource> options;
    std::vector<ItemSource> items;
};

// A block of picture cells that takes a value given to the compiler (the program's version).
struct ValueLine {
    int line = 0;
    std::string name;
    int row = -1;
    int firstColumn = -1;
    int lastColumn = -1;
};

struct ScreenSource {
    std::string path;
    int line = 0;
    std::string id;
    std::string handle;
    std::optional<std::pair<int, int>> at;
    std::optional<std::pair<int, int>> size;
    int atLine = 0;
    std::uint8_t flags = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;
    int paletteLine = 0;
    std::vector<ColourLine> colours;
    int pictureLine = 0;
    std::vector<std::vector<char32_t>> picture;
    std::vector<int> pictureRowLines;
    std::vector<FieldSource> fields;
    std::vector<ValueLine> values;
};

class ErrorSink {
public:
    explicit ErrorSink(std::vector<CompileError>& errors) : errors_(errors) {}
    void add(const std::string& path, int line, const std::string& id, std::string message) {
        errors_.push_back({path, line, id, std::move(message)});
    }
    std::size_t count() const { return errors_.size(); }

private:
    std::vector<CompileError>& errors_;
};

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Splits a directive line into words and quoted texts; a "#" outside quotes at the start of a
// word begins a comment (except for the marker of a field line).
std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& problem) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A field's marker may be any character, "#" included.
        const bool marker = tokens.size() == 1 && tokens[0].text == "field";
        if (line[i] == '#' && !marker) break;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                problem = "a quoted text is not closed";
                return std::nullopt;
            }
            tokens.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        tokens.push_back({std::string(line.substr(i, end - i)), false});
        i = end;
    }
    return tokens;
}

std::optional<int> parseInt(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> parseAttribute(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + 2, value, 16);
    if (ec != std::errc{} || end != text.data() + 2) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::pair<int, int>> parsePair(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto first = parseInt(text.substr(0, at));
    auto second = parseInt(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

// "3" or "3-7"
std::optional<std::pair<int, int>> parseRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        auto value = parseInt(text);
        if (!value) return std::nullopt;
        return std::pair{*value, *value};
    }
    return parsePair(text, '-');
}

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

std::optional<FieldKind> fieldKind(std::string_view name) {
    if (name == "TextEntry") return FieldKind::TextEntry;
    if (name == "ChoiceList") return FieldKind::ChoiceList;
    if (name == "TableList") return FieldKind::TableList;
    if (name == "OutputText") return FieldKind::OutputText;
    return std::nullopt;
}

bool isHandle(std::string_view name) {
    if (name.empty() || name.front() < 'A' || name.front() > 'Z') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

bool isScreenId(std::string_view id) {
    return id.size() == format::screenIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "value NAME row R cols C-D": one row, a range of columns.
std::optional<ValueLine> parseValueLine(const std::vector<Token>& t, int lineNumber) {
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

// Reads one source file into screens.
void parseFile(const SourceFile& file, std::vector<ScreenSource>& screens, ErrorSink& errors) {
    const std::vector<std::string_view> lines = splitLines(file.text);
    ScreenSource* screen = nullptr;
    bool inPicture = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const std::string_view line = lines[index];
        const std::string id = screen != nullptr ? screen->id : std::string();
        auto fail = [&](std::string message) {
            errors.add(file.path, lineNumber, id, std::move(message));
        };

        if (inPicture) {
            if (line == "end") {
                inPicture = false;
                continue;
            }
            auto characters = decodeUtf8(line);
            if (!characters) {
                fail("the picture row is not valid UTF-8");
                characters.emplace();
            }
            if (!characters->empty() && characters->back() == rowEnd) characters->pop_back();
            screen->picture.push_back(std::move(*characters));
            screen->pictureRowLines.push_back(lineNumber);
            continue;
        }

        std::string problem;
        auto tokens = tokenize(line, problem);
        if (!tokens) {
            fail(problem);
            continue;
        }
        if (tokens->empty()) continue;
        const std::string& keyword = (*tokens)[0].text;

        if (keyword == "screen") {
            screens.emplace_back();
            screen = &screens.back();
            screen->path = file.path;
            screen->line = lineNumber;
            if (tokens->size() < 3) {
                fail("a screen line names the screen id and the record's handle");
                continue;
            }
            screen->id = (*tokens)[1].text;
            screen->handle = (*tokens)[2].text;
            if (!isScreenId(screen->id)) fail("the screen id must be five digits");
            if (!isHandle(screen->handle)) {
                errors.add(file.path, lineNumber, screen->id,
                           "the handle \"" + screen->handle + "\" is not a CamelCase name");
            }
            continue;
        }
        if (screen == nullptr) {
            fail("\"" + keyword + "\" outside a screen");
            continue;
        }

        if (keyword == "picture") {
            if (screen->pictureLine != 0) fail("a second picture");
            screen->pictureLine = lineNumber;
            inPicture = true;
            continue;
        }

        if (keyword == "at" || keyword == "size" || keyword == "flags") {
            for (std::size_t t = 0; t < tokens->size(); ++t) {
                const std::string& word = (*tokens)[t].text;
                const bool hasValue = t + 1 < tokens->size();
                if (word == "at" && hasValue) {
                    screen->at = parsePair((*tokens)[++t].text, ',');
                    screen->atLine = lineNumber;
                    if (!screen->at) fail("at takes column,row");
                } else if (word == "size" && hasValue) {
                    screen->size = parsePair((*tokens)[++t].text, 'x');
                    if (!screen->size) fail("size takes widthxheight");
                } else if (word == "flags") {
                    for (++t; t < tokens->size(); ++t) {
                        const std::string& flag = (*tokens)[t].text;
                        if (flag == "none") continue;
                        auto bit = screenFlagBit(flag);
                        if (!bit) {
                            fail("unknown screen flag \"" + flag + "\"");
                            continue;
                        }
                        screen->flags |= *bit;
                    }
                } else {
                    fail("unexpected \"" + word + "\"");
                }
            }
            continue;
        }

        if (keyword == "palette") {
            if (screen->paletteLine == 0) screen->paletteLine = lineNumber;
            for (std::size_t t = 1; t < tokens->size(); ++t) {
                const std::string& entry = (*tokens)[t].text;
                const std::size_t first = entry.find(',');
                const std::size_t second =
                    first == std::string::npos ? first : entry.find(',', first + 1);
                std::optional<int> red, green, blue;
                if (second != std::string::npos) {
                    red = parseInt(std::string_view(entry).substr(0, first));
                    green = parseInt(std::string_view(entry).substr(first + 1, second - first - 1));
                    blue = parseInt(std::string_view(entry).substr(second + 1));
                }
                if (!red || !green || !blue || *red < 0 || *red > 63 || *green < 0 || *green > 63 ||
                    *blue < 0 || *blue > 63) {
                    fail("a palette entry is red,green,blue, each 0-63: \"" + entry + "\"");
                    continue;
                }
                screen->palette.push_back({static_cast<std::uint8_t>(*red),
                                           static_cast<std::uint8_t>(*green),
                                           static_cast<std::uint8_t>(*blue)});
            }
            continue;
        }

        if (keyword == "colour") {
            ColourLine colour;
            colour.line = lineNumber;
            auto attribute = tokens->size() > 1 ? parseAttribute((*tokens)[1].text) : std::nullopt;
            if (!attribute) {
                fail("colour takes a two-digit hexadecimal attribute");
                continue;
            }
            colour.attribute = *attribute;
            bool good = true;
            for (std::size_t t = 2; t < tokens->size() && good; ++t) {
                const std::string& word = (*tokens)[t].text;
                if (word == "frame") {
                    colour.kind = ColourLine::Kind::Frame;
                    continue;
                }
                if ((word == "row" || word == "rows" || word == "col" || word == "cols") &&
                    t + 1 < tokens->size()) {
                    auto range = parseRange((*tokens)[++t].text);
                    if (!range || range->first > range->second || range->first < 0) {
                        fail("a bad range after \"" + word + "\"");
                        good = false;
                        continue;
                    }
                    colour.kind = ColourLine::Kind::Block;
                    if (word[0] == 'r') {
                        colour.firstRow = range->first;
                        colour.lastRow = range->second;
                    } else {
                        colour.firstColumn = range->first;
                        colour.lastColumn = range->second;
                    }
                    continue;
                }
                fail("unexpected \"" + word + "\" in a colour line");
                good = false;
            }
            if (good) screen->colours.push_back(colour);
            continue;
        }

        if (keyword == "field") {
            FieldSource field;
            field.line = lineNumber;
            if (tokens->size() < 3) {
                fail("a field line names its marker and its kind");
                continue;
            }
            auto marker = decodeUtf8((*tokens)[1].text);
            if (!marker || marker->size() != 1) {
                fail("a field's marker is one character");
                continue;
            }
            field.marker = (*marker)[0];
            auto kind = fieldKind((*tokens)[2].text);
            if (!kind) {
                fail("unknown field kind \"" + (*tokens)[2].text + "\"");
                continue;
            }
            field.kind = *kind;
            std::size_t t = 3;
            if ((field.kind == FieldKind::TextEntry || field.kind == FieldKind::OutputText) &&
                t < tokens->size()) {
                field.variable = (*tokens)[t++].text;
            }
            bool good = true;
            auto texts = [&](std::size_t& at) {
                std::vector<std::uint8_t> data;
                while (at + 1 < tokens->size() && (*tokens)[at + 1].quoted) {
                    ++at;
                    for (char c : (*tokens)[at].text)
                        data.push_back(static_cast<std::uint8_t>(c));
                    data.push_back(0);
                }
                return data;
            };
            for (; t < tokens->size() && good; ++t) {
                const std::string& word = (*tokens)[t].text;
                const bool hasValue = t + 1 < tokens->size();
                if (word == "attr" && hasValue) {
                    field.attribute = parseAttribute((*tokens)[++t].text);
                    if (!field.attribute) {
                        fail("attr takes a two-digit hexadecimal attribute");
                        good = false;
                    }
                } else if (word == "table" && hasValue) {
                    field.variable = (*tokens)[++t].text;
                } else if (word == "result" && hasValue) {
                    field.result = (*tokens)[++t].text;
                } else if (word == "Required") {
                    field.flags |= static_cast<std::uint8_t>(FieldFlag::Required);
                } else if (word == "Numeric") {
                    field.flags |= static_cast<std::uint8_t>(FieldFlag::Numeric);
                } else if (word == "MinValue" || word == "MaxValue") {
                    auto value = hasValue ? parseInt((*tokens)[++t].text) : std::nullopt;
                    if (!value || *value < 0 || *value > 65535) {
                        fail(word + " takes a number 0-65535");
                        good = false;
                        continue;
                    }
                    field.options.push_back(
                        {word == "MinValue" ? OptionCode::MinValue : OptionCode::MaxValue,
                         {static_cast<std::uint8_t>(*value & 0xFF),
                          static_cast<std::uint8_t>(*value >> 8)}});
                } else if (word == "InitialValue" || word == "AllowedValues" ||
                           word == "InitialAndAllowed") {
                    const OptionCode code = word == "InitialValue" ? OptionCode::InitialValue
                                            : word == "AllowedValues"
                                                ? OptionCode::AllowedValues
                                                : OptionCode::InitialAndAllowed;
                    std::vector<std::uint8_t> data = texts(t);
                    const std::size_t count = static_cast<std::size_t>(
                        std::count(data.begin(), data.end(), std::uint8_t{0}));
                    if (count == 0 || (code == OptionCode::InitialValue && count != 1)) {
                        fail(word + (code == OptionCode::InitialValue ? " takes one quoted text"
                                                                      : " takes quoted texts"));
                        good = false;
                        continue;
                    }
                    field.options.push_back({code, std::move(data)});
                } else if (word == "CaseBlind" || word == "ThousandsCommas" ||
                           word == "RightJustify" || word == "ZeroFill") {
                    const OptionCode code = word == "CaseBlind" ? OptionCode::CaseBlind
                                            : word == "ThousandsCommas"
                                                ? OptionCode::ThousandsCommas
                                            : word == "RightJustify" ? OptionCode::RightJustify
                                                                     : OptionCode::ZeroFill;
                    field.options.push_back({code, {0}});
                } else {
                    fail("unexpected \"" + word + "\" in a field line");
                    good = false;
                }
            }
            if (good) screen->fields.push_back(std::move(field));
            continue;
        }

        if (keyword == "value") {
            if (std::optional<ValueLine> value = parseValueLine(*tokens, lineNumber))
                screen->values.push_back(*value);
            else
                fail("a value line is \"value NAME row R cols C-D\"");
            continue;
        }

        if (keyword == "item") {
            if (screen->fields.empty() || screen->fields.back().kind != FieldKind::ChoiceList) {
                fail("an item belongs under a ChoiceList field");
                continue;
            }
            if (tokens->size() != 2 || !(*tokens)[1].quoted) {
                fail("an item is one quoted text");
                continue;
            }
            screen->fields.back().items.push_back({lineNumber, (*tokens)[1].text});
            continue;
        }

        fail("unknown line \"" + keyword + "\"");
    }
    if (inPicture) {
        errors.add(file.path, screen->pictureLine, screen->id, "the picture has no \"end\" line");
    }
}

void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    writeLe16(bytes.data() + at, value);
}

void appendWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.resize(bytes.size() + 2);
    putWord(bytes, bytes.size() - 2, value);
}

struct PlacedField {
    int column = 0;
    int row = 0;
    int length = 0;
    int rows = 0;
};

struct BuiltTextRun {
    int column = 0;
    int row = 0;
    std::vector<std::uint8_t> characters;
};

struct BuiltAttributeRun {
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;
    int count = 0;
};

class ScreenBuilder {
public:
    ScreenBuilder(const ScreenSource& source, ErrorSink& errors)
        : source_(source), errors_(errors) {}

    std::optional<CompiledScreen> build() {
        const std::size_t errorsBefore = errors_.count();
        if (!checkGeometry()) return std::nullopt;
        checkPicture();
        if (errors_.count() != errorsBefore) return std::nullopt;
        placeFields();
        paintColours();
        mapPicture();
        if (errors_.count() != errorsBefore) return std::nullopt;
        makeAttributeRuns();
        makeTextRuns();
        checkRuns();
        if (errors_.count() != errorsBefore) return std::nullopt;
        auto bytes = layOut();
        if (errors_.count() != errorsBefore || !bytes) return std::nullopt;
        return CompiledScreen{source_.handle, source_.id, source_.path, source_.line,
                              std::move(*bytes)};
    }

private:
    void fail(int line, std::string message) {
        errors_.add(source_.path, line, source_.id, std::move(message));
    }

    bool cursorRelative() const {
        return (source_.flags & static_cast<std::uint8_t>(ScreenFlag::CursorRelative)) != 0;
    }

    bool checkGeometry() {
        if (!source_.at || !source_.size) {
            fail(source_.line, "the screen needs \"at\" and \"size\"");
            return false;
        }
        column_ = source_.at->first;
        row_ = source_.at->second;
        width_ = source_.size->first;
        height_ = source_.size->second;
        bool good = true;
        if (width_ < 1 || width_ > 80 || height_ < 1 || height_ > 25) {
            fail(source_.atLine, "the size must be 1-80 by 1-25");
            good = false;
        }
        if (cursorRelative()) {
            // The offset from the field cursor is stored modulo 256.
            if (column_ < -128 || column_ > 127 || row_ < -128 || row_ > 127) {
                fail(source_.atLine, "a cursor-relative offset must be -128 to 127");
                good = false;
            }
        } else if (column_ < 0 || row_ < 0 || column_ + width_ > 80 || row_ + height_ > 25) {
            fail(source_.atLine, "the window does not fit the 80 x 25 screen");
            good = false;
        }
        const bool customPalette =
            (source_.flags & static_cast<std::uint8_t>(ScreenFlag::CustomPalette)) != 0;
        if (customPalette != !source_.palette.empty()) {
            fail(source_.paletteLine != 0 ? source_.paletteLine : source_.line,
                 "a palette goes with the CustomPalette flag, and only with it");
            good = false;
        }
        if (!source_.palette.empty() && source_.palette.size() != format::paletteColours) {
            fail(source_.paletteLine,
                 "the palette has " + std::to_string(source_.palette.size()) + " entries, not 16");
            good = false;
        }
        return good;
    }

    void checkPicture() {
        if (source_.pictureLine == 0) {
            fail(source_.line, "the screen has no picture");
            return;
        }
        if (static_cast<int>(source_.picture.size()) != height_) {
            fail(source_.pictureLine, "the picture is " + std::to_string(source_.picture.size()) +
                                          " rows high, the window " + std::to_string(height_));
        }
        for (std::size_t r = 0; r < source_.picture.size(); ++r) {
            const int cells = static_cast<int>(source_.picture[r].size());
            if (cells != width_) {
                fail(source_.pictureRowLines[r],
                     "picture row " + std::to_string(r) + " is " + std::to_string(cells) +
                         " cells wide, the window " + std::to_string(width_));
            }
        }
    }

    char32_t cell(int column, int row) const {
        return source_.picture[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

    void placeFields() {
        if (source_.fields.size() > format::maxFields) {
            fail(source_.fields[format::maxFields].line,
                 "a screen has at most 20 fields; this is field " +
                     std::to_string(format::maxFields + 1));
        }
        fieldCells_.assign(static_cast<std::size_t>(width_ * height_), false);
        std::set<char32_t> markers;
        for (std::size_t f = 0; f < source_.fields.size(); ++f) {
            const FieldSource& field = source_.fields[f];
            PlacedField placed;
            if (field.marker == U' ' || !markers.insert(field.marker).second) {
                fail(field.line, "each field needs a marker of its own, not a blank");
                placedFields_.push_back(placed);
                continue;
            }
            int first = -1, last = -1, count = 0, left = width_, right = -1;
            for (int r = 0; r < height_; ++r) {
                for (int c = 0; c < width_; ++c) {
                    if (cell(c, r) != field.marker) continue;
                    if (first < 0) first = r;
                    last = r;
                    left = std::min(left, c);
                    right = std::max(right, c);
                    ++count;
                }
            }
            if (count == 0) {
                fail(field.line, "the field's marker is not in the picture");
                placedFields_.push_back(placed);
                continue;
            }
            placed = {left, first, right - left + 1, last - first + 1};
            if (count != placed.length * placed.rows) {
                fail(field.line, "the field's marker cells are not one block (is the marker "
                                 "used in the window's text?)");
            }
            const bool oneRow =
                field.kind == FieldKind::TextEntry || field.kind == FieldKind::OutputText;
            if (oneRow && placed.rows != 1) fail(field.line, "a text field is one row high");
            if (field.kind == FieldKind::ChoiceList &&
                placed.rows != static_cast<int>(field.items.size())) {
                fail(field.line, "the choice list marks " + std::to_string(placed.rows) +
                                     " rows for " + std::to_string(field.items.size()) + " items");
            }
            if (placed.length > 255) fail(field.line, "a field is at most 255 cells long");
            if ((field.kind == FieldKind::ChoiceList || field.kind == FieldKind::TableList) &&
                f >= format::listFieldPlaces) {
                fail(field.line, "a list field must be among the first ten fields");
            }
            for (int r = placed.row; r < placed.row + placed.rows; ++r) {
                for (int c = placed.column; c < placed.column + placed.length; ++c) {
                    fieldCells_[static_cast<std::size_t>(r * width_ + c)] = true;
                }
            }
            placedFields_.push_back(placed);
        }
    }

    void paintColours() {
        std::vector<int> paintedBy(static_cast<std::size_t>(width_ * height_), 0);
        attributes_.assign(static_cast<std::size_t>(width_ * height_), 0);
        const ColourLine* rest = nullptr;
        for (const ColourLine& colour : source_.colours) {
            if (colour.kind == ColourLine::Kind::Rest) {
                if (rest != nullptr) {
                    fail(colour.line, "a second colour line for the rest of the window (line " +
                                          std::to_string(rest->line) + " is the first)");
                }
                rest = &colour;
                continue;
            }
            auto paint = [&](int c, int r) {
                if (c < 0 || r < 0 || c >= width_ || r >= height_) return false;
                const std::size_t at = static_cast<std::size_t>(r * width_ + c);
                if (paintedBy[at] != 0) {
                    fail(colour.line, "the cell at column " + std::to_string(c) + ", row " +
                                          std::to_string(r) + " is covered twice (also by line " +
                                          std::to_string(paintedBy[at]) + ")");
                    return true;
                }
                paintedBy[at] = colour.line;
                attributes_[at] = colour.attribute;
                return true;
            };
            if (colour.kind == ColourLine::Kind::Frame) {
                for (int r = 0; r < height_; ++r) {
                    for (int c = 0; c < width_; ++c) {
                        if (r == 0 || c == 0 || r == height_ - 1 || c == width_ - 1) paint(c, r);
                    }
                }
                continue;
            }
            const int firstRow = colour.firstRow < 0 ? 0 : colour.firstRow;
            const int lastRow = colour.firstRow < 0 ? height_ - 1 : colour.lastRow;
            const int firstColumn = colour.firstColumn < 0 ? 0 : colour.firstColumn;
            const int lastColumn = colour.firstColumn < 0 ? width_ - 1 : colour.lastColumn;
            if (lastRow >= height_ || lastColumn >= width_) {
                fail(colour.line, "the colour block reaches outside the window");
                continue;
            }
            bool stop = false;
            for (int r = firstRow; r <= lastRow && !stop; ++r) {
                for (int c = firstColumn; c <= lastColumn && !stop; ++c) {
                    const std::size_t before = errors_.count();
                    paint(c, r);
                    stop = errors_.count() != before; // one report per line is enough
                }
            }
        }
        for (std::size_t at = 0; at < paintedBy.size(); ++at) {
            if (paintedBy[at] != 0) continue;
            if (rest == nullptr) {
                const int c = static_cast<int>(at) % width_;
                const int r = static_cast<int>(at) / width_;
                fail(source_.line, "the cell at column " + std::to_string(c) + ", row " +
                                       std::to_string(r) + " has no colour");
                return;
            }
            attributes_[at] = rest->attribute;
        }
    }

    void mapPicture() {
        characters_.assign(static_cast<std::size_t>(width_ * height_), 0x20);
        for (int r = 0; r < height_; ++r) {
            for (int c = 0; c < width_; ++c) {
                const std::size_t at = static_cast<std::size_t>(r * width_ + c);
                if (fieldCells_[at]) continue;
                const char32_t character = cell(c, r);
                auto byte = cp437Byte(character);
                if (!byte) {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
                    fail(source_.pictureRowLines[static_cast<std::size_t>(r)],
                         std::string("the character ") + code + " at column " + std::to_string(c) +
                             " has no CP437 form");
                    continue;
                }
                // A text's stored bytes are complements and end at a stored 00h, so FFh cannot
                // be written by a text run.
                if (*byte == 0xFF) {
                    fail(source_.pictureRowLines[static_cast<std::size_t>(r)],
                         "character FFh cannot stand in a text (its complement ends the string)");
                    continue;
                }
                characters_[at] = *byte;
            }
        }
    }

    // The fewest runs in reading order; a run wraps into the next row only in a full-width
    // window, where the next screen row is the window's next row.
    void makeAttributeRuns() {
        const bool wraps = width_ == 80;
        for (int r = 0; r < height_; ++r) {
            for (int c = 0; c < width_; ++c) {
                const std::uint8_t attribute =
                    attributes_[static_cast<std::size_t>(r * width_ + c)];
                if (!attributeRuns_.empty()) {
                    BuiltAttributeRun& last = attributeRuns_.back();
                    const bool sameRow = last.row == r;
                    if (last.attribute == attribute && last.count < 255 && (sameRow || wraps)) {
                        ++last.count;
                        continue;
                    }
                }
                attributeRuns_.push_back({c, r, attribute, 1});
            }
        }
    }

    // One run per stretch of text in a row: characters that are not blanks and not field cells,
    // single blanks inside a stretch included.
    void makeTextRuns() {
        for (int r = 0; r < height_; ++r) {
            int c = 0;
            while (c < width_) {
                auto isText = [&](int column) {
                    const std::size_t at = static_cast<std::size_t>(r * width_ + column);
                    return !fieldCells_[at] && characters_[at] != 0x20;
                };
                if (!isText(c)) {
                    ++c;
                    continue;
                }
                BuiltTextRun run{c, r, {}};
                int end = c;
                while (end < width_) {
                    if (isText(end)) {
                        ++end;
                        continue;
                    }
                    if (end + 1 < width_ && isText(end + 1) &&
                        !fieldCells_[static_cast<std::size_t>(r * width_ + end)]) {
                        end += 2; // one blank between words stays in the stretch
                        continue;
                    }
                    break;
                }
                for (int k = c; k < end; ++k) {
                    run.characters.push_back(characters_[static_cast<std::size_t>(r * width_ + k)]);
                }
                textRuns_.push_back(std::move(run));
                c = end;
            }
        }
    }

    // What the format demands of the runs, checked on the runs as they will be stored.
    void checkRuns() {
        std::vector<int> covered(static_cast<std::size_t>(width_ * height_), 0);
        for (const BuiltAttributeRun& run : attributeRuns_) {
            int c = run.column, r = run.row;
            for (int k = 0; k < run.count; ++k) {
                if (c >= width_) {
                    if (width_ != 80) {
                        fail(source_.line, "an attribute run leaves the window");
                        return;
                    }
                    c = 0;
                    ++r;
                }
                if (r >= height_) {
                    fail(source_.line, "an attribute run passes the window's last row");
                    return;
                }
                ++covered[static_cast<std::size_t>(r * width_ + c)];
                ++c;
            }
        }
        for (std::size_t at = 0; at < covered.size(); ++at) {
            if (covered[at] != 1) {
                fail(source_.line, "the attribute runs do not cover each cell once");
                return;
            }
        }
        for (const BuiltTextRun& run : textRuns_) {
            if (run.column + static_cast<int>(run.characters.size()) > width_) {
                fail(source_.line, "a text run leaves the window");
            }
        }
    }

    std::optional<std::vector<std::uint8_t>> layOut() {
        const bool longHeader = !source_.palette.empty();
        std::vector<std::uint8_t> bytes(longHeader ? 12 : 8, 0);
        putWord(bytes, format::geometryOffsetWord,
                longHeader ? format::longGeometryOffset : format::shortGeometryOffset);
        putWord(bytes, format::attributeRunsOffsetWord,
                longHeader ? format::longAttributeRunsOffset : format::shortAttributeRunsOffset);
        if (longHeader) putWord(bytes, format::paletteOffsetWord, format::longPaletteOffset);

        // Geometry and screen id; the reserved byte is 00h.
        bytes.push_back(static_cast<std::uint8_t>(column_ & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(row_ & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(width_));
        bytes.push_back(static_cast<std::uint8_t>(height_));
        bytes.push_back(source_.flags);
        bytes.push_back(0);
        for (char digit : source_.id)
            bytes.push_back(static_cast<std::uint8_t>(digit));
        for (const auto& rgb : source_.palette)
            bytes.insert(bytes.end(), rgb.begin(), rgb.end());

        for (const BuiltAttributeRun& run : attributeRuns_) {
            bytes.push_back(static_cast<std::uint8_t>(run.column));
            bytes.push_back(static_cast<std::uint8_t>(run.row));
            bytes.push_back(run.attribute);
            bytes.push_back(static_cast<std::uint8_t>(run.count));
        }
        appendWord(bytes, format::endMarker);

        putWord(bytes, format::textRunsOffsetWord, static_cast<std::uint16_t>(bytes.size()));
        const std::size_t textTable = bytes.size();
        bytes.resize(bytes.size() + textRuns_.size() * format::textRunSize);
        appendWord(bytes, format::endMarker);

        // The string pool: equal strings are stored once. Keyed by the bytes as a string (a map
        // keyed by byte vectors trips a false overread warning of GCC 12 at -O3).
        std::map<std::string, std::size_t> pool;
        for (std::size_t i = 0; i < textRuns_.size(); ++i) {
            const BuiltTextRun& run = textRuns_[i];
            auto [found, added] = pool.try_emplace(
                std::string(run.characters.begin(), run.characters.end()), bytes.size());
            if (added) {
                for (std::uint8_t character : run.characters) {
                    bytes.push_back(static_cast<std::uint8_t>(~character & 0xFF));
                }
                bytes.push_back(0);
            }
            const std::size_t at = textTable + i * format::textRunSize;
            bytes[at] = static_cast<std::uint8_t>(run.column);
            bytes[at + 1] = static_cast<std::uint8_t>(run.row);
            bytes[at + 2] = attributes_[static_cast<std::size_t>(run.row * width_ + run.column)];
            putWord(bytes, at + 3, static_cast<std::uint16_t>(found->second));
        }

        putWord(bytes, format::fieldTableOffsetWord, static_cast<std::uint16_t>(bytes.size()));
        const std::size_t fieldTable = bytes.size();
        bytes.resize(bytes.size() + source_.fields.size() * format::fieldDescriptorSize);
        appendWord(bytes, format::endMarker);

        std::vector<std::uint16_t> itemOffsets(source_.fields.size(), 0);
        for (std::size_t f = 0; f < source_.fields.size(); ++f) {
            const FieldSource& field = source_.fields[f];
            if (field.kind != FieldKind::ChoiceList) continue;
            itemOffsets[f] = static_cast<std::uint16_t>(bytes.size());
            for (const ItemSource& item : field.items) {
                auto characters = decodeUtf8(item.text);
                std::vector<std::uint8_t> plain;
                for (char32_t character : characters.value_or(std::vector<char32_t>{})) {
                    auto byte = cp437Byte(character);
                    if (!byte) {
                        fail(item.line, "the item has a character without a CP437 form");
                        break;
                    }
                    plain.push_back(*byte);
                }
                const auto length = static_cast<std::size_t>(placedFields_[f].length);
                if (plain.size() > length) {
                    fail(item.line, "the item is " + std::to_string(plain.size()) +
                                        " characters, the list " + std::to_string(length) +
                                        " wide");
                }
                plain.resize(length, 0x20);
                bytes.insert(bytes.end(), plain.begin(), plain.end());
            }
            appendWord(bytes, format::endMarker);
        }

        std::vector<std::uint16_t> optionOffsets(source_.fields.size(), 0);
        for (std::size_t f = 0; f < source_.fields.size(); ++f) {
            const FieldSource& field = source_.fields[f];
            if (field.options.empty()) continue;
            optionOffsets[f] = static_cast<std::uint16_t>(bytes.size());
            for (const OptionSource& option : field.options) {
                appendWord(bytes, static_cast<std::uint16_t>(option.code));
                bytes.push_back(static_cast<std::uint8_t>(option.data.size()));
                bytes.insert(bytes.end(), option.data.begin(), option.data.end());
            }
            appendWord(bytes, format::endMarker);
        }

        for (std::size_t f = 0; f < source_.fields.size(); ++f) {
            const FieldSource& field = source_.fields[f];
            const PlacedField& placed = placedFields_[f];
            std::uint16_t dataRef = 0;
            std::uint16_t resultRef = 0;
            std::uint8_t flags = field.flags;
            if (!field.options.empty()) flags |= static_cast<std::uint8_t>(FieldFlag::HasOptions);
            bindField(field, placed, f, itemOffsets[f], dataRef, resultRef);
            if (!field.attribute) fail(field.line, "the field needs its colour (attr)");
            const std::size_t at = fieldTable + f * format::fieldDescriptorSize;
            bytes[at] = static_cast<std::uint8_t>(placed.column);
            bytes[at + 1] = static_cast<std::uint8_t>(placed.row);
            bytes[at + 2] = field.attribute.value_or(0);
            bytes[at + 3] = static_cast<std::uint8_t>(placed.length);
            bytes[at + 4] = static_cast<std::uint8_t>(field.kind);
            bytes[at + 5] = flags;
            putWord(bytes, at + 6, dataRef);
            putWord(bytes, at + 8, resultRef);
            putWord(bytes, at + 10, optionOffsets[f]);
        }

        if (bytes.size() > 0xFFFF) {
            fail(source_.line, "the record is larger than 65,535 bytes");
            return std::nullopt;
        }
        return bytes;
    }

    const BoundVariableInfo* variable(int line, const std::string& name, const char* what) {
        if (name.empty()) {
            fail(line, std::string("the field needs its ") + what);
            return nullptr;
        }
        const BoundVariableInfo* info = findBoundVariable(name);
        if (info == nullptr) fail(line, "no program variable is called \"" + name + "\"");
        return info;
    }

    void bindField(const FieldSource& field, const PlacedField& placed, std::size_t,
                   std::uint16_t itemOffset, std::uint16_t& dataRef, std::uint16_t& resultRef) {
        const bool numeric = (field.flags & static_cast<std::uint8_t>(FieldFlag::Numeric)) != 0;
        auto lengthMatches = [&](const BoundVariableInfo& info) {
            if (info.length != placed.length) {
                fail(field.line, "the field is " + std::to_string(placed.length) +
                                     " cells long, its variable \"" + std::string(info.name) +
                                     "\" " + std::to_string(info.length));
            }
        };
        switch (field.kind) {
        case FieldKind::TextEntry:
        case FieldKind::OutputText: {
            const BoundVariableInfo* info = variable(field.line, field.variable, "variable");
            if (info == nullptr) return;
            const VariableLayout wanted =
                numeric ? VariableLayout::FieldNumber : VariableLayout::FieldText;
            if (info->layout != wanted) {
                fail(field.line, numeric ? "a Numeric field is bound to a number variable"
                                         : "a text field is bound to a text variable");
            }
            lengthMatches(*info);
            if (!field.result.empty()) fail(field.line, "only list fields have a result");
            dataRef = static_cast<std::uint16_t>(info->variable);
            return;
        }
        case FieldKind::ChoiceList: {
            dataRef = itemOffset;
            const BoundVariableInfo* info = variable(field.line, field.result, "result");
            if (info == nullptr) return;
            if (info->layout != VariableLayout::ChoiceResult) {
                fail(field.line, "a choice list's result is a choice result variable");
            }
            lengthMatches(*info);
            resultRef = static_cast<std::uint16_t>(info->variable);
            break;
        }
        case FieldKind::TableList: {
            const BoundVariableInfo* table = variable(field.line, field.variable, "table");
            const BoundVariableInfo* result = variable(field.line, field.result, "result");
            if (table == nullptr || result == nullptr) return;
            if (table->layout != VariableLayout::RecordTable) {
                fail(field.line, "a table list shows a record table");
            }
            if (result->layout != VariableLayout::FieldText) {
                fail(field.line, "a table list's result is a text variable");
            }
            lengthMatches(*result);
            dataRef = static_cast<std::uint16_t>(table->variable);
            resultRef = static_cast<std::uint16_t>(result->variable);
            break;
        }
        }
        if (numeric) fail(field.line, "a list field is not Numeric");
        if (!field.options.empty()) fail(field.line, "a list field has no options");
    }

    const ScreenSource& source_;
    ErrorSink& errors_;
    int column_ = 0, row_ = 0, width_ = 0, height_ = 0;
    std::vector<PlacedField> placedFields_;
    std::vector<bool> fieldCells_;
    std::vector<std::uint8_t> attributes_;
    std::vector<std::uint8_t> characters_;
    std::vector<BuiltAttributeRun> attributeRuns_;
    std::vector<BuiltTextRun> textRuns_;
};

// Writes each value into its cells, left-aligned and padded with blanks.
void putValues(ScreenSource& screen, const ValueMap& values, ErrorSink& errors) {
    for (const ValueLine& value : screen.values) {
        auto fail = [&](const std::string& message) {
            errors.add(screen.path, value.line, screen.id, message);
        };
        const auto found = values.find(value.name);
        if (found == values.end()) {
            fail("no value " + value.name + " was given to the compiler");
            continue;
        }
        const std::string& text = found->second;
        const auto width = static_cast<std::size_t>(value.lastColumn - value.firstColumn + 1);
        if (text.size() > width) {
            fail("the value of " + value.name + " (\"" + text + "\") is longer than its " +
                 std::to_string(width) + " cells");
            continue;
        }
        if (value.row >= static_cast<int>(screen.picture.size()) ||
            value.lastColumn >= static_cast<int>(screen.picture[value.row].size())) {
            fail("the value's cells are outside the picture");
            continue;
        }
        for (std::size_t i = 0; i < width; ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                fail("the value of " + value.name +
                     " holds a character other than printable ASCII");
                break;
            }
            screen.picture[value.row][value.firstColumn + i] = static_cast<char32_t>(c);
        }
    }
}

} // namespace

CompileResult compileScreenSources(const std::vector<SourceFile>& sources, const ValueMap& values) {
    CompileResult result;
    ErrorSink errors(result.errors);
    std::vector<ScreenSource> screens;
    for (const SourceFile& file : sources)
        parseFile(file, screens, errors);
    for (ScreenSource& screen : screens)
        putValues(screen, values, errors);

    std::map<std::string, const ScreenSource*> handles;
    for (const ScreenSource& screen : screens) {
        auto [found, added] = handles.try_emplace(screen.handle, &screen);
        if (!added) {
            errors.add(screen.path, screen.line, screen.id,
                       "the handle " + screen.handle + " is already used at " +
                           found->second->path + ":" + std::to_string(found->second->line));
        }
    }
    for (const ScreenSource& screen : screens) {
        if (auto compiled = ScreenBuilder(screen, errors).build()) {
            result.screens.push_back(std::move(*compiled));
        }
    }
    return result;
}

std::string generateRecordSource(const std::vector<CompiledScreen>& screens) {
    std::string out;
    out += "// Generated by the screen compiler from the screen sources. Do not edit.\n\n";
    out += "#include <array>\n#include <cstdint>\n\n#include \"screen/screen_record.h\"\n\n";
    out += "namespace snt {\n\nnamespace {\n";
    for (const CompiledScreen& screen : screens) {
        out += "\n// " + screen.screenId + " " + screen.handle + " (" + screen.sourcePath + ":" +
               std::to_string(screen.sourceLine) + ")\n";
        out += "alignas(16) constexpr std::uint8_t record" + screen.handle + "[] = {";
        for (std::size_t i = 0; i < screen.bytes.size(); ++i) {
            if (i % 16 == 0) out += "\n   ";
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02X,", screen.bytes[i]);
            out += byte;
        }
        out += "\n};\n";
    }
    out += "\nconstexpr std::array<ScreenTableEntry, " + std::to_string(screens.size()) +
           "> entries{{\n";
    for (const CompiledScreen& screen : screens) {
        out += "    {Screen::" + screen.handle + ", \"" + screen.handle + "\", record" +
               screen.handle + "},\n";
    }
    out += "}};\n\n";
    out += "constexpr bool eachScreenOnce() {\n"
           "    std::array<int, screenCount> seen{};\n"
           "    for (const ScreenTableEntry& entry : entries) {\n"
           "        ++seen[static_cast<std::size_t>(entry.screen)];\n"
           "    }\n"
           "    for (int count : seen) {\n"
           "        if (count != 1) return false;\n"
           "    }\n"
           "    return true;\n"
           "}\n"
           "static_assert(entries.size() == screenCount && eachScreenOnce(),\n"
           "              \"every Screen has exactly one screen source\");\n\n"
           "} // namespace\n\n"
           "std::span<const ScreenTableEntry> screenTable() { return entries; }\n\n"
           "} // namespace snt\n";
    return out;
}

} // namespace snt::screen_compiler
