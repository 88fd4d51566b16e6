#pragma once
// The two records of a snapshot. The directory table and the file table hold them in memory, and
// a tracker file holds the same bytes as its lines, each followed by CR LF:
//
//   directory section   one 80-byte DirectoryEntry + CR LF per directory, in path order
//   separator           FF FF
//   file section        one 24-byte FileEntry + CR LF per file, in FileEntry order
//
// No header, no counts: a section of N directories is N x 82 bytes, so the file section starts at
// N x 82 + 2. Numbers are little-endian; every byte not named below is a space.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "shell/platform/little_endian.h"

namespace snt {

inline constexpr std::size_t directoryEntrySize = 80;
inline constexpr std::size_t fileEntrySize = 24;
inline constexpr std::size_t lineEndSize = 2; // CR LF behind every record in a tracker file
inline constexpr std::size_t directoryLineSize = directoryEntrySize + lineEndSize; // 82
inline constexpr std::size_t fileLineSize = fileEntrySize + lineEndSize;           // 26
inline constexpr std::array<std::uint8_t, 2> sectionSeparator{0xFF, 0xFF};

// DirectoryEntry, 80 bytes:
//   0-59   path, upper case, space-padded: "C:\" for a root, "C:\DOS\UTIL\" below it
//   60-65  spaces
//   66-67  directory number the scan gave it (2 for the first listed); only the scan reads it
//   68-73  spaces
//   74-77  directory total: sizes of the entries found directly in it; spaces for a root
//   78-79  spaces
namespace directory_entry {
inline constexpr std::size_t path = 0;
inline constexpr std::size_t pathSize = 60;
inline constexpr std::size_t number = 66;
inline constexpr std::size_t total = 74;
} // namespace directory_entry

// FileEntry, 24 bytes:
//   0-11   name as the directory search returns it (NAME.EXT), space-padded
//   12-13  1-based position of its directory in the directory table of the same snapshot
//   14     attribute byte: 01h read-only, 02h hidden, 04h system, 20h archive
//   15-16  DOS packed time (hours 15-11, minutes 10-5, seconds / 2 in 4-0)
//   17-18  DOS packed date (year - 1980 in 15-9, month 8-5, day 4-0)
//   19-22  size in bytes
//   23     a space
namespace file_entry {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t nameSize = 12;
inline constexpr std::size_t directoryPosition = 12;
inline constexpr std::size_t attribute = 14;
inline constexpr std::size_t time = 15;
inline constexpr std::size_t date = 17;
inline constexpr std::size_t size = 19;
// Time, date and size: the eight bytes whose change makes a file modified.
inline constexpr std::size_t stampSize = 8;
} // namespace file_entry

struct DirectoryEntry {
    std::array<std::uint8_t, directoryEntrySize> bytes{};

    std::string_view path() const {
        return {reinterpret_cast<const char*>(bytes.data()) + directory_entry::path,
                directory_entry::pathSize};
    }
    std::uint16_t number() const { return readLe16(bytes.data() + directory_entry::number); }
    void setNumber(std::uint16_t n) { writeLe16(bytes.data() + directory_entry::number, n); }
    std::uint32_t total() const { return readLe32(bytes.data() + directory_entry::total); }
    void setTotal(std::uint32_t t) { writeLe32(bytes.data() + directory_entry::total, t); }
};

struct FileEntry {
    std::array<std::uint8_t, fileEntrySize> bytes{};

    std::string_view name() const {
        return {reinterpret_cast<const char*>(bytes.data()) + file_entry::name,
                file_entry::nameSize};
    }
    std::uint16_t directoryPosition() const {
        return readLe16(bytes.data() + file_entry::directoryPosition);
    }
    void setDirectoryPosition(std::uint16_t p) {
        writeLe16(bytes.data() + file_entry::directoryPosition, p);
    }
    std::uint8_t attribute() const { return bytes[file_entry::attribute]; }
    std::uint16_t time() const { return readLe16(bytes.data() + file_entry::time); }
    std::uint16_t date() const { return readLe16(bytes.data() + file_entry::date); }
    std::uint32_t size() const { return readLe32(bytes.data() + file_entry::size); }
};

// FileEntry order: the name bytewise, then the directory position as a number, then the rest
// bytewise. The comparison walks both sides of a change in this order.
inline int compareFileEntries(const std::uint8_t* a, const std::uint8_t* b) {
    if (int d = std::memcmp(a, b, file_entry::nameSize)) return d;
    std::uint16_t pa = readLe16(a + file_entry::directoryPosition);
    std::uint16_t pb = readLe16(b + file_entry::directoryPosition);
    if (pa != pb) return pa < pb ? -1 : 1;
    return std::memcmp(a + file_entry::attribute, b + file_entry::attribute,
                       fileEntrySize - file_entry::attribute);
}

} // namespace snt
