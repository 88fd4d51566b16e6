#pragma once
// The path field of a DirectoryEntry holds 60 characters, and DOS paths grow longer: on a Linux
// tree mapped as a drive one directory in five lies deeper. Such a directory is still recorded,
// with all its files, under a key that takes the place of its path:
//
//   the first 45 characters of the path, "|", 13 digits of a hash of the whole path, "\"
//
// exactly 60 characters, for example
//   C:\USR\SHARE\DOC\PYTHON3\HTML\LIBRARY\ASYNCIO|0T1DS7RAF7QN6\   (60 characters)
// for C:\USR\SHARE\DOC\PYTHON3\HTML\LIBRARY\ASYNCIO\STREAMS\EXAMPLES\ (63 characters).
//
// - The path is the directory's DOS path in upper case with its trailing "\" (C:\A\B\), the
//   short names of its components as the directory search gives them (see
//   shell/platform/short_name.h, whose aliases are just as stable).
// - The hash is the 64-bit FNV-1a (offset basis CBF29CE484222325h, prime 100000001B3h) of the
//   path's bytes, followed, for a salt above 0, by a zero byte and the salt byte; it is written as
//   13 base-36 digits (0-9, A-Z), most significant first (36^13 exceeds 2^64).
// - "|" is a character no DOS name can hold, so a key never equals a real path, and the key of a
//   path depends on the path alone: the same directory has the same key at every scan, and the
//   comparison and the report, which see only the 60 characters, work unchanged.
// - Two directories of one scan whose keys come out alike (both the first 45 characters and the
//   64-bit hash equal) are told apart by the salt: the one met later takes salt 1, 2, ... until
//   its key is unused.
//
// The format is stored in tracker files for ever: it must never change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace snt {

inline constexpr std::size_t directoryKeyLength = 60;
inline constexpr char directoryKeyMarker = '|';
inline constexpr std::size_t directoryKeyHashDigits = 13;
inline constexpr std::size_t directoryKeyPrefixLength =
    directoryKeyLength - 1 - directoryKeyHashDigits - 1; // 45

std::uint64_t directoryPathHash(std::string_view path, std::uint8_t salt);

// The key of a directory path longer than 60 characters.
std::string directoryKey(std::string_view path, std::uint8_t salt = 0);

// Whether a path field (60 characters) holds a key rather than a path.
inline bool isDirectoryKey(std::string_view pathField) {
    return pathField.find(directoryKeyMarker) != std::string_view::npos;
}

} // namespace snt
