#pragma once
// Upper case as DOS keeps names, paths, drive letters and answers: the ASCII letters a-z become
// A-Z; every other byte, those of 80h and above too, stays as it is, whatever the host's locale.

#include <cstdint>
#include <span>

namespace snt {

constexpr char toUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t toUpperAscii(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

inline void toUpperAsciiInPlace(std::span<char> text) {
    for (char& c : text)
        c = toUpperAscii(c);
}
inline void toUpperAsciiInPlace(std::span<std::uint8_t> text) {
    for (std::uint8_t& c : text)
        c = toUpperAscii(c);
}

} // namespace snt
