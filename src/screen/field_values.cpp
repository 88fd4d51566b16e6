#include "screen/field_values.h"

#include <algorithm>

#include "screen/number_text.h"
#include "shell/platform/little_endian.h"

namespace snt {

std::span<std::uint8_t> fieldCharacters(const FieldDescriptor& field,
                                        std::span<std::uint8_t> variable) {
    // A Numeric variable starts with its two-byte value, so its characters begin at offset 2.
    std::size_t start = field.has(FieldFlag::Numeric) ? 2 : 0;
    if (variable.size() < start + field.length) return {};
    return variable.subspan(start, field.length);
}

namespace {

void numberToText(std::span<std::uint8_t> variable, std::span<std::uint8_t> text) {
    std::uint32_t value = readLe16(variable.data());
    // The last `length` digits, with leading zeros, then moved left over the zeros but one.
    for (std::size_t i = text.size(); i-- > 0;) {
        text[i] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    }
    std::size_t digits = text.size();
    // With 42 in a six-cell field the loop above gives "000042", and four shifts leave "42" and
    // four spaces. Stopping at one digit keeps a single "0" for the value zero.
    while (digits > 1 && text[0] == '0') {
        std::copy(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(digits),
                  text.begin());
        text[--digits] = ' ';
    }
}

void applyInitialValues(const OptionList& options, std::span<std::uint8_t> text) {
    for (const FieldOption& option : options) {
        OptionCode code = option.optionCode();
        if (code != OptionCode::InitialValue && code != OptionCode::InitialAndAllowed) continue;
        // Only the characters given are overwritten; the rest of the field keeps what it held, and
        // a numeric variable's 16-bit value is not touched.
        for (std::size_t i = 0; i < option.data.size() && i < text.size() && option.data[i] != 0;
             ++i)
            text[i] = option.data[i];
    }
}

void zeroFill(std::string& shown) {
    std::replace(shown.begin(), shown.end(), ' ', '0');
}

void rightJustify(std::string& shown) {
    std::size_t last = shown.find_last_not_of(' ');
    if (last == std::string::npos) return;
    // "42" followed by four spaces has its last character at 1, so the shift is 6 - 1 - 1 = 4.
    std::size_t shift = shown.size() - 1 - last;
    shown = std::string(shift, ' ') + shown.substr(0, last + 1);
}

// Zero bytes already show as blanks, so the run of digits ends at the first blank cell.
void thousandsCommas(std::string& shown) {
    std::size_t end = 0;
    while (end < shown.size() && shown[end] != ' ') {
        if (shown[end] < '0' || shown[end] > '9') return; // the run meets another character
        ++end;
    }
    if (end == 0) return;
    // In six cells "12345" becomes "12,345", while "123456" would need seven and stays as it is.
    const std::string grouped = withThousandsCommas(std::string_view(shown).substr(0, end));
    // The commas need blank cells after the run; a field too narrow keeps its plain digits.
    if (grouped.size() > shown.size()) return;
    for (std::size_t i = end; i < grouped.size(); ++i)
        if (shown[i] != ' ') return;
    std::copy(grouped.begin(), grouped.end(), shown.begin());
}

} // namespace

std::string prepareField(const FieldDescriptor& field, const OptionList& options,
                         std::span<std::uint8_t> variable) {
    std::span<std::uint8_t> text = fieldCharacters(field, variable);
    if (text.empty()) return std::string(field.length, ' ');
    if (field.has(FieldFlag::Numeric)) numberToText(variable, text);
    if (field.has(FieldFlag::HasOptions)) applyInitialValues(options, text);

    // From here on the work is done on a copy, so the formatting options never reach the variable.
    std::string shown(text.begin(), text.end());
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    if (!field.has(FieldFlag::HasOptions)) return shown;
    // List order matters: "42" in six cells, right-justified and then zero-filled, shows "000042",
    // but zero-filled first it shows "420000".
    for (const FieldOption& option : options) {
        switch (option.optionCode()) {
        case OptionCode::ZeroFill:
            zeroFill(shown);
            break;
        case OptionCode::RightJustify:
            rightJustify(shown);
            break;
        case OptionCode::ThousandsCommas:
            thousandsCommas(shown);
            break;
        default:
            break;
        }
    }
    return shown;
}

// Meant for a Numeric field, since the result goes into the first two bytes, where a plain text
// field has its characters.
void finishNumber(const FieldDescriptor& field, std::span<std::uint8_t> variable) {
    std::span<std::uint8_t> text = fieldCharacters(field, variable);
    if (text.empty()) return;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    std::uint16_t value = 0;
    for (; at < text.size() && text[at] != ' ' && text[at] != 0; ++at) {
        // Other characters than digits (a text that failed its check) add nothing.
        if (text[at] >= '0' && text[at] <= '9')
            value = static_cast<std::uint16_t>(value * 10 + (text[at] - '0'));
    }
    // Negative numbers are stored in two's complement: "-5" gives 65,536 - 5 = 65,531, and "-0"
    // wraps back to 0.
    if (negative) value = static_cast<std::uint16_t>(0x10000 - value);
    writeLe16(variable.data(), value);
}

} // namespace snt
