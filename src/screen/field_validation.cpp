#include "screen/field_validation.h"

#include "screen/field_values.h"
#include "shell/platform/ascii.h"

namespace snt {

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// An optional sign, digits, and once a space has come only spaces; zero bytes anywhere.
bool hasNumberForm(std::span<const std::uint8_t> text) {
    bool spaceSeen = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t c = text[i];
        if (c == 0) continue;
        if (c == ' ') {
            spaceSeen = true;
            continue;
        }
        if (spaceSeen) return false;
        if (i == 0 && (c == '+' || c == '-')) continue;
        if (!isDigit(c)) return false;
    }
    return true;
}

bool fitsSixteenBits(std::span<const std::uint8_t> text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t c = text[i];
        if (i == 0 && (c == '+' || c == '-')) continue;
        if (!isDigit(c)) continue;
        value = value * 10 + (c - '0');
        if (value > 0xFFFF) return false;
    }
    return true;
}

// Zero bytes become spaces; a zero follows the last character that is not a space.
void trim(const FieldDescriptor& field, std::span<std::uint8_t> variable) {
    std::span<std::uint8_t> text = variable.subspan(0, field.length);
    for (std::uint8_t& c : text)
        if (c == 0) c = ' ';
    if (variable.size() > field.length + 1u) variable[field.length + 1u] = field.length;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    if (end < variable.size()) variable[end] = 0;
}

bool isBlank(std::span<const std::uint8_t> text) {
    for (std::uint8_t c : text) {
        if (c == 0) return true;
        if (c != ' ') return false;
    }
    return true;
}

// An unsigned number from the first character up to the first space or zero byte. Anything but
// a digit ends the reading too, and a value past 16 bits stays at 65,535.
std::uint32_t leadingNumber(std::span<const std::uint8_t> text) {
    std::uint32_t value = 0;
    for (std::uint8_t c : text) {
        if (!isDigit(c)) break;
        value = std::min<std::uint32_t>(value * 10 + (c - '0'), 0xFFFF);
    }
    return value;
}

bool equalsOneOf(std::span<const std::uint8_t> text, const FieldOption& option, bool caseBlind) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != 0)
        ++end;
    for (std::string_view allowed : option.texts()) {
        if (allowed.size() != end) continue;
        bool equal = true;
        for (std::size_t i = 0; i < end && equal; ++i) {
            std::uint8_t a = text[i], b = static_cast<std::uint8_t>(allowed[i]);
            equal = caseBlind ? toUpperAscii(a) == toUpperAscii(b) : a == b;
        }
        if (equal) return true;
    }
    return false;
}

} // namespace

std::optional<Screen> checkField(const FieldDescriptor& field, const OptionList& options,
                                 std::span<std::uint8_t> variable) {
    std::span<std::uint8_t> text = fieldCharacters(field, variable);
    if (text.empty()) return std::nullopt; // an unbound field has nothing to check
    const bool entry = field.kind() == FieldKind::TextEntry;
    if (entry && field.has(FieldFlag::Numeric)) {
        if (!hasNumberForm(text)) return Screen::NotANumber;
        if (!fitsSixteenBits(text)) return Screen::NumberTooLarge;
    } else if (entry) {
        trim(field, variable);
    }
    if (field.has(FieldFlag::Required) && isBlank(text)) return Screen::RequiredFieldBlank;
    if (!field.has(FieldFlag::HasOptions)) return std::nullopt;

    const bool caseBlind = options.contains(OptionCode::CaseBlind);
    for (const FieldOption& option : options) {
        switch (option.optionCode()) {
        case OptionCode::MinValue:
            if (leadingNumber(text) < option.value()) return Screen::NumberBelowMinimum;
            break;
        case OptionCode::MaxValue:
            if (leadingNumber(text) > option.value()) return Screen::NumberTooLarge;
            break;
        case OptionCode::AllowedValues:
        case OptionCode::InitialAndAllowed:
            // Case-blind checks store the text in upper case, also when it then fails.
            if (caseBlind) toUpperAsciiInPlace(text);
            if (!equalsOneOf(text, option, caseBlind)) return Screen::ValueNotAllowed;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace snt
