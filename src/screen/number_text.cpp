/*
 * Turns numbers into decimal text and back. The packed date and time writers cut a DOS word into
 * bit fields and pass each through the digit writer, which adds no closing zero.
 */
#include "screen/number_text.h"

namespace snt {

namespace {

void writeDigits(std::uint64_t value, int digits, char* out) {
    // Filled from the right, so surplus high digits drop out: 1234 in 3 places gives "234", and 7
    // gives "007".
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

void packedDateText(std::uint16_t date, char* out) {
    // The century is dropped: 45 in the year bits is 2025, written as "25".
    decimalDigits16(static_cast<std::uint16_t>(((date >> 9) + 1980u) % 100u), 2, out);
    out[2] = '/';
    decimalDigits16(static_cast<std::uint16_t>((date >> 5) & 0x0Fu), 2, out + 3);
    out[5] = '/';
    decimalDigits16(static_cast<std::uint16_t>(date & 0x1Fu), 2, out + 6);
}

void packedTimeText(std::uint16_t time, char* out) {
    decimalDigits16(static_cast<std::uint16_t>(time >> 11), 2, out);
    out[2] = ':';
    decimalDigits16(static_cast<std::uint16_t>((time >> 5) & 0x3Fu), 2, out + 3);
}

std::string withThousandsCommas(std::string_view digits) {
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: "1234" gets its comma at i = 1, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::uint16_t parseDecimal16(std::string_view text) {
    std::uint16_t value = 0;
    for (char c : text) {
        // A leading space ends the read at once, with 0.
        if (c == ' ' || c == '\0') break;
        if (c < '0' || c > '9') continue;
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
    }
    return value;
}

} // namespace snt
