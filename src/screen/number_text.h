#pragma once
// Numbers as fixed-width decimal text, as the screens, tracker names, list lines and the report
// write them.

#include <cstdint>
#include <string>
#include <string_view>

namespace snt {

// Writes the value as exactly `digits` decimal digits with leading zeros: the value modulo 10 to
// the power `digits`. At most 5 digits for the 16-bit form and 14 for the 32-bit form.
void decimalDigits16(std::uint16_t value, int digits, char* out);
void decimalDigits32(std::uint32_t value, int digits, char* out);

// A packed DOS date (year - 1980 in bits 15-9, month 8-5, day 4-0) as the 8 characters YY/MM/DD,
// and a packed DOS time (hours in bits 15-11, minutes 10-5) as the 5 characters HH:MM.
void packedDateText(std::uint16_t date, char* out);
void packedTimeText(std::uint16_t time, char* out);

// Decimal digits with a comma before every complete group of three that has a digit on its left:
// "1234567" gives "1,234,567".
std::string withThousandsCommas(std::string_view digits);

// Reads an unsigned decimal number up to the first space or zero byte (or the end of the text),
// modulo 65,536, without a sign. Other characters add nothing and are passed over; callers that
// care check the form first.
std::uint16_t parseDecimal16(std::string_view text);

} // namespace snt
