#pragma once
// The CP437 byte for each character the screen sources may use, written in UTF-8.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace snt::screen_compiler {

std::optional<std::uint8_t> cp437Byte(char32_t character);

// Decodes UTF-8; nullopt for a malformed sequence.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text);

} // namespace snt::screen_compiler
