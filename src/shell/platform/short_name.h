#pragma once
// 8.3 names for host entries. A host name that is already a valid 8.3 name keeps it, upper-cased;
// any other gets a hashed alias made from its own bytes, so the name is the same at every scan
// whatever the order of the host directory. Tracker files keep these names for ever: the alias
// format and its hash must never change.
// A directory whose whole DOS path of these names is longer than a tracker file's 60-character
// path field is recorded under a key of the same kind, made from the path: tracker/directory_key.h.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snt {

// An 8.3 name held in place: at most 12 characters, zero-padded, so that two names compare as
// their bytes and a listing of them needs no allocation.
struct ShortName {
    std::array<char, 12> text{};
    std::uint8_t length = 0;

    std::string_view view() const { return std::string_view(text.data(), length); }
    bool operator==(const ShortName& other) const {
        return std::memcmp(text.data(), other.text.data(), text.size()) == 0;
    }
    // The byte order of the 12 bytes, as two numbers read most significant byte first: a call
    // of memcmp for each of the many comparisons of a sort cost more than the comparison.
    bool operator<(const ShortName& other) const {
        const std::uint64_t high = bigEndian64(text.data()),
                            otherHigh = bigEndian64(other.text.data());
        if (high != otherHigh) return high < otherHigh;
        return bigEndian32(text.data() + 8) < bigEndian32(other.text.data() + 8);
    }

private:
    static std::uint64_t bigEndian64(const char* bytes) {
        std::uint64_t value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
        return value;
    }
    static std::uint32_t bigEndian32(const char* bytes) {
        std::uint32_t value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
        return value;
    }
};

// A hash of the 12 bytes, for tables of short names.
std::uint64_t hashShortName(const ShortName& name);

// Characters DOS allows in a name or extension (upper case; ASCII only).
bool isShortNameCharacter(char c);

// True when `name` (already upper-cased) is NAME or NAME.EXT with 1-8 and 1-3 allowed characters
// and is not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension).
bool isValidShortName(std::string_view name);

std::string upperAscii(std::string_view text);

// The host name upper-cased when that is a valid 8.3 name.
std::optional<std::string> naturalShortName(std::string_view hostName);
bool naturalShortNameInto(std::string_view hostName, ShortName& out);

// The 32-bit FNV-1a hash (offset basis 811C9DC5h, prime 01000193h) of the host name's bytes,
// followed, for salt > 0, by a zero byte and the salt byte.
std::uint32_t shortNameHash(std::string_view hostName, std::uint8_t salt);

// The hashed alias: up to three allowed characters of the name (leading dots dropped, before the
// last dot), upper-cased; "~"; four base-36 digits (0-9, A-Z) of the hash modulo 36^4, most
// significant first; then "." and up to three allowed characters of the last extension, if any.
// Example: "Program Files" -> "PRO~" + 4 digits; ".bashrc" -> "BAS~" + 4 digits.
std::string hashedShortName(std::string_view hostName, std::uint8_t salt);
void hashedShortNameInto(std::string_view hostName, std::uint8_t salt, ShortName& out);

// The short names of all the names of one directory, index for index: every name present takes
// part, whatever its entry is. Names that come out alike (README and readme, or a rare hash
// collision) are all hashed again with the next salt, in the byte order of their host names,
// until every name is distinct; a natural 8.3 name keeps its name against aliases that happen to
// equal it. The outcome depends only on the set of names.
void assignShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out);
// The two steps of assignShortNames, for a caller that finds clashes itself: each name's natural
// name or first alias; then, when two came out alike, the rounds of rehashing.
void firstShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out);
void settleShortNameClashes(const std::string_view* hostNames, std::size_t count, ShortName* out);
std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames);

} // namespace snt
