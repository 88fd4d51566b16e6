#include "field_line.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cp437_map.h"

namespace snt::screen_compiler {

namespace {

struct NamedOption {
    std::string_view name;
    OptionCode code;
};

// Options that take a number 0-65535, stored as a little-endian word.
constexpr std::array<NamedOption, 2> numberOptions{{
    {"MinValue", OptionCode::MinValue},
    {"MaxValue", OptionCode::MaxValue},
}};

// Options that take quoted texts, each stored with its 00h.
constexpr std::array<NamedOption, 3> textOptions{{
    {"InitialValue", OptionCode::InitialValue},
    {"AllowedValues", OptionCode::AllowedValues},
    {"InitialAndAllowed", OptionCode::InitialAndAllowed},
}};

// Options that are on by being named; their data is one 00h byte.
constexpr std::array<NamedOption, 4> switchOptions{{
    {"CaseBlind", OptionCode::CaseBlind},
    {"ThousandsCommas", OptionCode::ThousandsCommas},
    {"RightJustify", OptionCode::RightJustify},
    {"ZeroFill", OptionCode::ZeroFill},
}};

template <std::size_t count>
std::optional<OptionCode> optionNamed(const std::array<NamedOption, count>& options,
                                      std::string_view word) {
    for (const NamedOption& option : options) {
        if (option.name == word) return option.code;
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

void setFlag(FieldSource& field, FieldFlag flag) {
    field.flags |= static_cast<std::uint8_t>(flag);
}

class FieldLineReader {
public:
    FieldLineReader(const std::vector<Token>& tokens, const LineErrors& errors)
        : tokens_(tokens), errors_(errors) {}

    std::optional<FieldSource> read(int lineNumber) {
        FieldSource field;
        field.line = lineNumber;
        if (!readHead(field)) return std::nullopt;
        for (; next_ < tokens_.size(); ++next_) {
            if (!readWord(field)) return std::nullopt;
        }
        return field;
    }

private:
    // "field MARKER KIND", and the bound variable of a text or output field.
    bool readHead(FieldSource& field) {
        if (tokens_.size() < 3) {
            errors_.fail("a field line names its marker and its kind");
            return false;
        }
        auto marker = decodeUtf8(tokens_[1].text);
        if (!marker || marker->size() != 1) {
            errors_.fail("a field's marker is one character");
            return false;
        }
        field.marker = (*marker)[0];
        auto kind = fieldKind(tokens_[2].text);
        if (!kind) {
            errors_.fail("unknown field kind \"" + tokens_[2].text + "\"");
            return false;
        }
        field.kind = *kind;
        next_ = 3;
        if ((field.kind == FieldKind::TextEntry || field.kind == FieldKind::OutputText) &&
            next_ < tokens_.size()) {
            field.variable = tokens_[next_++].text;
        }
        return true;
    }

    bool hasValue() const { return next_ + 1 < tokens_.size(); }
    const std::string& takeValue() { return tokens_[++next_].text; }

    // One word after the head, with the value it takes; false when the line is given up.
    bool readWord(FieldSource& field) {
        const std::string& word = tokens_[next_].text;
        if (word == "attr" && hasValue()) {
            field.attribute = parseAttribute(takeValue());
            if (field.attribute) return true;
            errors_.fail("attr takes a two-digit hexadecimal attribute");
            return false;
        }
        if (word == "table" && hasValue()) {
            field.variable = takeValue();
        } else if (word == "result" && hasValue()) {
            field.result = takeValue();
        } else if (word == "Required") {
            setFlag(field, FieldFlag::Required);
        } else if (word == "Numeric") {
            setFlag(field, FieldFlag::Numeric);
        } else if (auto code = optionNamed(numberOptions, word)) {
            return readNumberOption(word, *code, field);
        } else if (auto code = optionNamed(textOptions, word)) {
            return readTextsOption(word, *code, field);
        } else if (auto code = optionNamed(switchOptions, word)) {
            field.options.push_back({*code, {0}});
        } else {
            errors_.fail("unexpected \"" + word + "\" in a field line");
            return false;
        }
        return true;
    }

    bool readNumberOption(const std::string& word, OptionCode code, FieldSource& field) {
        auto value = hasValue() ? parseInt(takeValue()) : std::nullopt;
        if (!value || *value < 0 || *value > 65535) {
            errors_.fail(word + " takes a number 0-65535");
            return false;
        }
        field.options.push_back(
            {code,
             {static_cast<std::uint8_t>(*value & 0xFF), static_cast<std::uint8_t>(*value >> 8)}});
        return true;
    }

    bool readTextsOption(const std::string& word, OptionCode code, FieldSource& field) {
        std::vector<std::uint8_t> data = takeQuotedTexts();
        const auto texts =
            static_cast<std::size_t>(std::count(data.begin(), data.end(), std::uint8_t{0}));
        const bool one = code == OptionCode::InitialValue;
        if (texts == 0 || (one && texts != 1)) {
            errors_.fail(word + (one ? " takes one quoted text" : " takes quoted texts"));
            return false;
        }
        field.options.push_back({code, std::move(data)});
        return true;
    }

    // The quoted texts that follow, each ended by 00h.
    std::vector<std::uint8_t> takeQuotedTexts() {
        std::vector<std::uint8_t> data;
        while (hasValue() && tokens_[next_ + 1].quoted) {
            for (char c : takeValue())
                data.push_back(static_cast<std::uint8_t>(c));
            data.push_back(0);
        }
        return data;
    }

    const std::vector<Token>& tokens_;
    const LineErrors& errors_;
    std::size_t next_ = 0; // the token being read
};

} // namespace

std::optional<FieldSource> readFieldLine(const std::vector<Token>& tokens, int lineNumber,
                                         const LineErrors& errors) {
    return FieldLineReader(tokens, errors).read(lineNumber);
}

} // namespace snt::screen_compiler
