#pragma once
// 8.3 names for host entries. A host name that is already a valid 8.3 name keeps it, upper-cased;
// any other gets a hashed alias made from its own bytes, so the name is the same at every scan
// whatever the order of the host directory. Tracker files keep these names for ever: the alias
// format and its hash must never change.
// A directory whose whole DOS path of these names is longer than a tracker file's 60-character
// path field is recorded under a key of the same kind, made from the path: tracker/directory_key.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snt {

// Characters DOS allows in a name or extension (upper case; ASCII only).
bool isShortNameCharacter(char c);

// True when `name` (already upper-cased) is NAME or NAME.EXT with 1-8 and 1-3 allowed characters
// and is not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension).
bool isValidShortName(std::string_view name);

std::string upperAscii(std::string_view text);

// The host name upper-cased when that is a valid 8.3 name.
std::optional<std::string> naturalShortName(std::string_view hostName);

// The 32-bit FNV-1a hash (offset basis 811C9DC5h, prime 01000193h) of the host name's bytes,
// followed, for salt > 0, by a zero byte and the salt byte.
std::uint32_t shortNameHash(std::string_view hostName, std::uint8_t salt);

// The hashed alias: up to three allowed characters of the name (leading dots dropped, before the
// last dot), upper-cased; "~"; four base-36 digits (0-9, A-Z) of the hash modulo 36^4, most
// significant first; then "." and up to three allowed characters of the last extension, if any.
// Example: "Program Files" -> "PRO~" + 4 digits; ".bashrc" -> "BAS~" + 4 digits.
std::string hashedShortName(std::string_view hostName, std::uint8_t salt);

// The short names of all entries of one directory, index for index. Names that come out alike
// (README and readme, or a rare hash collision) are all hashed again with the next salt, in the
// byte order of their host names, until every name is distinct; a natural 8.3 name keeps its
// name against aliases that happen to equal it. The outcome depends only on the set of names.
std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames);

} // namespace snt
