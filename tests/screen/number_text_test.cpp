/*
 * Checks fixed-width decimal output and 16-bit decimal parsing, at their limits and past them.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/number_text.h"

namespace snt {
namespace {

TEST(NumberText, DecimalDigitsKeepTheLowDigitsWithLeadingZeros) {
    char out[14];
    decimalDigits16(7, 2, out);
    EXPECT_EQ(std::string(out, 2), "07");
    decimalDigits16(1993, 2, out);
    EXPECT_EQ(std::string(out, 2), "93");
    decimalDigits16(65535, 5, out);
    EXPECT_EQ(std::string(out, 5), "65535");
    decimalDigits32(4294967295u, 14, out);
    EXPECT_EQ(std::string(out, 14), "00004294967295");
    decimalDigits32(123456, 3, out);
    EXPECT_EQ(std::string(out, 3), "456");
}

TEST(NumberText, ParseStopsAtSpaceOrZeroAndWraps) {
    EXPECT_EQ(parseDecimal16("12 34"), 12);
    // The explicit length 3 keeps the zero and the 9 in the string, so the parser itself has to
    // stop at the zero.
    EXPECT_EQ(parseDecimal16(std::string("5\0"
                                         "9",
                                         3)),
              5);
    EXPECT_EQ(parseDecimal16(""), 0);
    EXPECT_EQ(parseDecimal16(" 5"), 0);
    EXPECT_EQ(parseDecimal16("65535"), 65535);
    EXPECT_EQ(parseDecimal16("65536"), 0);
    // Overflow keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(parseDecimal16("70000"), 70000 % 65536);
}

} // namespace
} // namespace snt
