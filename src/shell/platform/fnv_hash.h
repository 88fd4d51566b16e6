#pragma once
// FNV-1a over the bytes of a text, followed, for a salt above 0, by a zero byte and the salt's
// bytes, least significant first (one byte for a salt below 256): the hash of the keys of long
// directory paths and of short names (64 bits, short_name.h). Both end up in listings and
// tracker files, so neither may ever change.

#include <cstdint>
#include <string_view>

namespace snt {

template <class Word> struct FnvParameters;
template <> struct FnvParameters<std::uint64_t> {
    static constexpr std::uint64_t offsetBasis = 0xCBF29CE484222325ull;
    static constexpr std::uint64_t prime = 0x100000001B3ull;
};

template <class Word> Word saltedFnv1a(std::string_view text, std::uint32_t salt) {
    Word hash = FnvParameters<Word>::offsetBasis;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= FnvParameters<Word>::prime;
    };
    for (char c : text)
        mix(static_cast<unsigned char>(c));
    if (salt > 0) {
        mix(0);
        for (std::uint32_t rest = salt; rest != 0; rest >>= 8)
            mix(static_cast<unsigned char>(rest & 0xFF));
    }
    return hash;
}

} // namespace snt
