/*
 * Builds a fixed-width key from a path's start and a hash of path and salt, so a new salt alters
 * only the digits.
 */
#include "tracker/directory_key.h"

#include "shell/platform/fnv_hash.h"

namespace snt {

std::uint64_t directoryPathHash(std::string_view path, std::uint8_t salt) {
    return saltedFnv1a<std::uint64_t>(path, salt);
}

std::string directoryKey(std::string_view path, std::uint8_t salt) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string key(path.substr(0, directoryKeyPrefixLength));
    // Pads a shorter path with spaces, keeping the marker at index 45.
    key.resize(directoryKeyPrefixLength, ' ');
    key.push_back(directoryKeyMarker);
    std::uint64_t value = directoryPathHash(path, salt);
    char hashDigits[directoryKeyHashDigits];
    // Filled from the right, zeros included: 37 gives eleven zeros, then "11".
    for (std::size_t i = directoryKeyHashDigits; i-- > 0;) {
        hashDigits[i] = digits[value % 36];
        value /= 36;
    }
    key.append(hashDigits, directoryKeyHashDigits);
    key.push_back('\\');
    return key;
}

} // namespace snt
