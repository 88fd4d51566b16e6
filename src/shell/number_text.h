#pragma once
// Numbers as fixed-width decimal text, as the screens, tracker names, list lines and the report
// write them.

#include <cstdint>
#include <string_view>

namespace snt {

// Writes the value as exactly `digits` decimal digits with leading zeros: the value modulo 10 to
// the power `digits`. At most 5 digits for the 16-bit form and 14 for the 32-bit form.
void decimalDigits16(std::uint16_t value, int digits, char* out);
void decimalDigits32(std::uint32_t value, int digits, char* out);

// Reads an unsigned decimal number up to the first space or zero byte (or the end of the text),
// modulo 65,536, without a sign. Other characters add nothing and are passed over; callers that
// care check the form first.
std::uint16_t parseDecimal16(std::string_view text);

} // namespace snt
