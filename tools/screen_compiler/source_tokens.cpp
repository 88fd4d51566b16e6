/*
 * Turns the raw text of a screen source into lines, tokens and small numeric values. A file's text
 * is cut by splitLines, one line at a time goes through tokenize, and the number parsers then read
 * single words. They keep no state between calls, and a malformed word comes back as nullopt, so
 * the caller decides how to report it.
 */
#include "source_tokens.h"

#include <charconv>

namespace snt::screen_compiler {

// The views point into `text`, which must outlive them. A final newline yields one more, empty
// line: "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& problem) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A field's marker may be any character, "#" included.
        const bool marker = tokens.size() == 1 && tokens[0].text == "field";
        // A "#" inside a word, as in "a#b", never gets here, because the word scan below runs on
        // to the next blank.
        if (line[i] == '#' && !marker) break;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                problem = "a quoted text is not closed";
                return std::nullopt;
            }
            // The token holds the text without its quotes, so `quoted` is what tells "12" in
            // quotes from the bare word 12, and lets an empty text stand as a token.
            tokens.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        tokens.push_back({std::string(line.substr(i, end - i)), false});
        i = end;
    }
    return tokens;
}

std::optional<int> parseInt(std::string_view text) {
    // std::from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be used up: "12a" stops at the "a" and is refused, as is a number too
    // large for int.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> parseAttribute(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + 2, value, 16);
    if (ec != std::errc{} || end != text.data() + 2) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::optional<std::pair<int, int>> parsePair(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    auto first = parseInt(text.substr(0, at));
    auto second = parseInt(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

std::optional<std::pair<int, int>> parseRange(std::string_view text) {
    // A leading minus counts as the dash, so "-3" has an empty first half and is refused. The
    // order of the bounds is not checked: "7-3" gives {7, 3}.
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        auto value = parseInt(text);
        if (!value) return std::nullopt;
        return std::pair{*value, *value};
    }
    return parsePair(text, '-');
}

} // namespace snt::screen_compiler
