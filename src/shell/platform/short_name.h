#pragma once
// 8.3 names for host entries. A host name that is already a valid 8.3 name keeps it, upper-cased;
// any other gets a hashed alias made from its own bytes, so the name is the same at every scan
// whatever the order of the host directory. Only where names of one directory meet (README and
// readme, or a rare equal alias) does age count: the oldest entry keeps the name. Tracker files
// keep these names for ever: the alias format and its hash below must never change.
// A directory whose whole DOS path of these names is longer than a tracker file's 60-character
// path field is recorded under a key of the same kind, made from the path: tracker/directory_key.h.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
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

// The alias hash: the 64-bit FNV-1a (offset basis CBF29CE484222325h, prime 100000001B3h) of the
// host name's exact bytes (case counts: Foo.txt and foo.txt are two files), followed, for a salt
// above 0, by a zero byte and the salt's bytes, least significant first, as many as it needs (one
// byte for a salt below 256).
std::uint64_t shortNameHash(std::string_view hostName, std::uint32_t salt);

// The hashed alias, at most 8 + 3 characters:
//   - the first character of the name that DOS allows, upper-cased (leading dots dropped, looked
//     for before the last dot; none when there is none);
//   - "~";
//   - six base-36 digits (0-9, A-Z), most significant first, of (h xor (h >> 32)) modulo 36^6,
//     h being shortNameHash: about 31 bits, so that a directory of 10,000 long names expects
//     fewer than 0.05 pairs of equal aliases;
//   - then "." and up to three allowed characters of the last extension, upper-cased, if any.
// Examples: "Program Files" -> "P~FKOBNT"; ".bashrc" -> "B~EHWEDX"; "x.tar.gz" -> "X~ZG32O6.GZ".
std::string hashedShortName(std::string_view hostName, std::uint32_t salt);
void hashedShortNameInto(std::string_view hostName, std::uint32_t salt, ShortName& out);

// The age of a host entry, asked for only where names meet: the older entry keeps the name.
// Older means an earlier birth time, then the lower inode number; entries whose file system gives
// no birth time are compared by their inode numbers alone (and count as younger than those with
// one, which only a mount point among them can make); an entry that could not be looked at (gone
// since it was listed) is younger than every other. Entries equal in all of that (two hard links
// of one file) are told apart by the byte order of their host names.
struct EntryAge {
    enum class Known : std::uint8_t { BirthTime, InodeOnly, Nothing };
    Known known = Known::Nothing;
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;
    std::uint64_t inode = 0;
};
// Looks up the age of the i-th name; called at most once for each name, and only for names that
// meet another.
using AgeOf = std::function<EntryAge(std::size_t)>;

// The short names of all the names of one directory, index for index: every name present takes
// part, whatever its entry is. Each name has a sequence of candidates: its natural name or, when
// it has none, its alias with salt 0; then its aliases with salt 1, 2, ... Where candidates of
// several names are equal, the oldest of those names keeps it and each younger one moves on to
// its next candidate that no older name holds. The outcome is that of the names taking, oldest
// first, each its first candidate not yet taken: it depends only on the names and their ages,
// never on the order of the host directory, and a name that arrives (the youngest) never renames
// one that was there.
void assignShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out,
                      const AgeOf& ageOf);
// The two steps of assignShortNames, for a caller that finds meetings itself: each name's first
// candidate; then, when two came out alike, the settling of every meeting.
void firstShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out);
// One name's first candidate: its own name when that is a short name, else its alias.
void firstShortNameInto(std::string_view hostName, ShortName& out);
void settleShortNameClashes(const std::string_view* hostNames, std::size_t count, ShortName* out,
                            const AgeOf& ageOf);
// For tests: `ages` index for index with the names.
std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames,
                                          const std::vector<EntryAge>& ages);

} // namespace snt
