#pragma once
// The FieldText variables of text and output fields (the characters, a terminator byte, the
// length byte): what the commands write into them before a screen shows them, and read back once
// the form has taken the user's text.

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/bound_variable.h"

namespace snt {

// The characters alone, without the terminator and the length byte.
std::span<std::uint8_t> fieldTextCharacters(std::span<std::uint8_t> field);

// The text up to its first zero byte, cut to the field and filled up with spaces; then the
// terminator byte 0 and the length byte. A span too short for the two bytes is left alone.
void setFieldText(std::span<std::uint8_t> field, std::string_view text);

// The characters up to the zero byte that the form puts after an accepted text (all of them when
// there is none).
std::string_view fieldText(std::span<const std::uint8_t> field);

// Blanks the field's text and binds it to `variable`.
void bindBlankFieldText(BoundVariables& variables, BoundVariable variable,
                        std::span<std::uint8_t> field);

} // namespace snt
