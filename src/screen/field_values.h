#pragma once
// The variables behind text and output fields: a FieldText (the characters, a terminator byte,
// the length byte) or, for a Numeric field, a FieldNumber (a 16-bit value, then a FieldText).
// What a field shows when its screen is drawn, and the numbers taken back when it ends.

#include <cstdint>
#include <span>
#include <string>

#include "screen/screen_record.h"

namespace snt {

// The characters of a field's variable: after the 16-bit value for a Numeric field.
std::span<std::uint8_t> fieldCharacters(const FieldDescriptor& field,
                                        std::span<std::uint8_t> variable);

// Numbers to text and initial values, written into the variable; then the characters the field's
// cells show, after the display options that change only the screen (zero fill, right
// justification, thousands commas). A zero byte shows as a blank.
std::string prepareField(const FieldDescriptor& field, const OptionList& options,
                         std::span<std::uint8_t> variable);

// The text of a Numeric field back into its 16-bit value: an optional sign, digits up to the
// first space or zero byte, modulo 65,536; "-" negates (so -5 is 65,531).
void finishNumber(const FieldDescriptor& field, std::span<std::uint8_t> variable);

} // namespace snt
