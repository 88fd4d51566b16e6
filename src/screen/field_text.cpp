/*
 * Works in place on buffers the caller owns, whose last two bytes are the terminator and the
 * length. Text written here reads back padded with spaces until a zero byte is put among the
 * characters.
 */
#include "screen/field_text.h"

#include <algorithm>

namespace snt {

std::span<std::uint8_t> fieldTextCharacters(std::span<std::uint8_t> field) {
    return field.first(field.size() < 2 ? 0 : field.size() - 2);
}

void setFieldText(std::span<std::uint8_t> field, std::string_view text) {
    if (field.size() < 2) return;
    const std::size_t length = field.size() - 2;
    // Without a zero byte find gives npos, the largest value, so the other two limits decide.
    text = text.substr(0, std::min({text.find('\0'), text.size(), length}));
    std::fill_n(field.begin(), length, std::uint8_t{' '});
    std::copy(text.begin(), text.end(), field.begin());
    field[length] = 0;
    // This is the field's width, not the text's: "AB" in a 10-byte field stores 8.
    field[length + 1] = static_cast<std::uint8_t>(length);
}

std::string_view fieldText(std::span<const std::uint8_t> field) {
    if (field.size() < 2) return {};
    std::string_view text(reinterpret_cast<const char*>(field.data()), field.size() - 2);
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

void bindBlankFieldText(BoundVariables& variables, BoundVariable variable,
                        std::span<std::uint8_t> field) {
    setFieldText(field, "");
    variables.bind(variable, field);
}

} // namespace snt
