#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "shell/platform/ascii.h"

namespace snt {
namespace {

// Only a-z change: the bytes beside them in the table, the upper-case letters and the bytes of
// 80h and above (accented letters of code page 437, bytes of UTF-8) stay as they are.
TEST(Ascii, OnlyTheLettersAToZAreUpperCased) {
    struct Case {
        std::uint8_t in, out;
    };
    for (const Case c : {Case{'a', 'A'}, Case{'m', 'M'}, Case{'z', 'Z'}, Case{'`', '`'},
                         Case{'{', '{'}, Case{'@', '@'}, Case{'[', '['}, Case{'A', 'A'},
                         Case{'1', '1'}, Case{' ', ' '}, Case{0x00, 0x00}, Case{0x81, 0x81},
                         Case{0xE1, 0xE1}, Case{0xC3, 0xC3}, Case{0xFF, 0xFF}}) {
        EXPECT_EQ(toUpperAscii(c.in), c.out) << int{c.in};
        EXPECT_EQ(toUpperAscii(static_cast<char>(c.in)), static_cast<char>(c.out)) << int{c.in};
    }
    std::string name = "c:\\dos\\r\xC3\xA9sum\xC3\xA9.txt";
    toUpperAsciiInPlace(name);
    EXPECT_EQ(name, "C:\\DOS\\R\xC3\xA9SUM\xC3\xA9.TXT");
    std::array<std::uint8_t, 4> answer{'y', 0, 'n', 0x82};
    toUpperAsciiInPlace(answer);
    EXPECT_EQ(answer, (std::array<std::uint8_t, 4>{'Y', 0, 'N', 0x82}));
}

} // namespace
} // namespace snt
