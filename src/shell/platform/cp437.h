#pragma once
// The PC's character set (code page 437) and its Unicode equivalents.

#include <cstdint>
#include <optional>
#include <string>

namespace snt {

// The Unicode character a PC shows for a CP437 byte. 00h shows as a space; the other control
// bytes have their glyphs (01h is a smiling face), so no control byte ever reaches a terminal.
char32_t cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows `character`, if the PC has it.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

void appendUtf8(std::string& out, char32_t character);

} // namespace snt
