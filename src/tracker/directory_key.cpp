#include "tracker/directory_key.h"

namespace snt {

std::uint64_t directoryPathHash(std::string_view path, std::uint8_t salt) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    };
    for (char c : path)
        mix(static_cast<unsigned char>(c));
    if (salt > 0) {
        mix(0);
        mix(salt);
    }
    return hash;
}

std::string directoryKey(std::string_view path, std::uint8_t salt) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string key(path.substr(0, directoryKeyPrefixLength));
    key.resize(directoryKeyPrefixLength, ' ');
    key.push_back(directoryKeyMarker);
    std::uint64_t value = directoryPathHash(path, salt);
    char hashDigits[directoryKeyHashDigits];
    for (std::size_t i = directoryKeyHashDigits; i-- > 0;) {
        hashDigits[i] = digits[value % 36];
        value /= 36;
    }
    key.append(hashDigits, directoryKeyHashDigits);
    key.push_back('\\');
    return key;
}

} // namespace snt
