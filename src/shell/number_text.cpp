/*
 * Converts numbers to fixed-width decimal text and back.
 */
#include "shell/number_text.h"

namespace snt {

namespace {

// Fills from the right and adds no zero byte; higher digits are lost: 1234 in three digits gives
// "234".
void writeDigits(std::uint64_t value, int digits, char* out) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

void decimalDigits16(std::uint16_t value, int digits, char* out) {
    writeDigits(value, digits, out);
}

void decimalDigits32(std::uint32_t value, int digits, char* out) {
    writeDigits(value, digits, out);
}

std::uint16_t parseDecimal16(std::string_view text) {
    std::uint16_t value = 0;
    for (char c : text) {
        if (c == ' ' || c == '\0') break;
        // "1,234" therefore reads as 1234, and "-5" as 5.
        if (c < '0' || c > '9') continue;
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

} // namespace snt
