#pragma once
// The words of a screen source: its lines, the words and quoted texts of a directive line, and
// the numbers, attributes, pairs and ranges those words spell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snt::screen_compiler {

struct Token {
    std::string text;
    bool quoted = false;
};

// The lines of a text, without their "\n" or "\r\n".
std::vector<std::string_view> splitLines(std::string_view text);

// Splits a directive line into words and quoted texts; a "#" outside quotes at the start of a
// word begins a comment (except for the marker of a field line). Sets `problem` on failure.
std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& problem);

// A decimal number, with an optional "+".
std::optional<int> parseInt(std::string_view text);

// Two hexadecimal digits.
std::optional<std::uint8_t> parseAttribute(std::string_view text);

// "10,5" with ',' or "36x5" with 'x'.
std::optional<std::pair<int, int>> parsePair(std::string_view text, char separator);

// "3" or "3-7".
std::optional<std::pair<int, int>> parseRange(std::string_view text);

} // namespace snt::screen_compiler
