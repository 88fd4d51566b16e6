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
#include <type_traits>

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

// A record where it stands (in a table's block, a line read from a tracker file, a copy): a view of
// its bytes with the fields above by name. It owns nothing; the bytes outlive it. A view made with
// no bytes stands for none (a directory not found, say): it tests false and is not read. The
// Mutable views may change the bytes too.
template <class Byte> class BasicDirectoryEntryView;
template <class Byte> class BasicFileEntryView;
using DirectoryEntryView = BasicDirectoryEntryView<const std::uint8_t>;
using MutableDirectoryEntryView = BasicDirectoryEntryView<std::uint8_t>;
using FileEntryView = BasicFileEntryView<const std::uint8_t>;
using MutableFileEntryView = BasicFileEntryView<std::uint8_t>;

struct DirectoryEntry;
struct FileEntry;

template <class Byte> class BasicDirectoryEntryView {
public:
    BasicDirectoryEntryView() = default;
    explicit BasicDirectoryEntryView(Byte* bytes) : bytes_(bytes) {}
    explicit BasicDirectoryEntryView(std::span<Byte, directoryEntrySize> bytes)
        : bytes_(bytes.data()) {}
    // A view that may change the bytes is also one that reads them.
    operator DirectoryEntryView() const requires(!std::is_const_v<Byte>) {
        return DirectoryEntryView(bytes_);
    }

    Byte* bytes() const { return bytes_; }
    explicit operator bool() const { return bytes_ != nullptr; }
    DirectoryEntry copy() const;

    std::string_view path() const {
        return {reinterpret_cast<const char*>(bytes_) + directory_entry::path,
                directory_entry::pathSize};
    }
    std::span<Byte, directory_entry::pathSize> pathField() const {
        return std::span<Byte, directory_entry::pathSize>(bytes_ + directory_entry::path,
                                                          directory_entry::pathSize);
    }
    std::uint16_t number() const { return readLe16(bytes_ + directory_entry::number); }
    std::uint32_t total() const { return readLe32(bytes_ + directory_entry::total); }

    void setNumber(std::uint16_t n) const requires(!std::is_const_v<Byte>) {
        writeLe16(bytes_ + directory_entry::number, n);
    }
    void setTotal(std::uint32_t t) const requires(!std::is_const_v<Byte>) {
        writeLe32(bytes_ + directory_entry::total, t);
    }
    // Spaces from the end of the path on: the number and the total gone.
    void blankAfterPath() const requires(!std::is_const_v<Byte>) {
        std::memset(bytes_ + directory_entry::pathSize, ' ',
                    directoryEntrySize - directory_entry::pathSize);
    }

private:
    Byte* bytes_ = nullptr;
};

template <class Byte> class BasicFileEntryView {
public:
    BasicFileEntryView() = default;
    explicit BasicFileEntryView(Byte* bytes) : bytes_(bytes) {}
    explicit BasicFileEntryView(std::span<Byte, fileEntrySize> bytes) : bytes_(bytes.data()) {}
    operator FileEntryView() const requires(!std::is_const_v<Byte>) {
        return FileEntryView(bytes_);
    }

    Byte* bytes() const { return bytes_; }
    explicit operator bool() const { return bytes_ != nullptr; }
    FileEntry copy() const;

    std::string_view name() const {
        return {reinterpret_cast<const char*>(bytes_) + file_entry::name, file_entry::nameSize};
    }
    std::span<Byte, file_entry::nameSize> nameField() const {
        return std::span<Byte, file_entry::nameSize>(bytes_ + file_entry::name,
                                                     file_entry::nameSize);
    }
    std::uint16_t directoryPosition() const {
        return readLe16(bytes_ + file_entry::directoryPosition);
    }
    std::uint8_t attribute() const { return bytes_[file_entry::attribute]; }
    std::uint16_t time() const { return readLe16(bytes_ + file_entry::time); }
    std::uint16_t date() const { return readLe16(bytes_ + file_entry::date); }
    std::uint32_t size() const { return readLe32(bytes_ + file_entry::size); }
    // Time, date and size as they stand.
    std::span<const std::uint8_t, file_entry::stampSize> stamp() const {
        return std::span<const std::uint8_t, file_entry::stampSize>(bytes_ + file_entry::time,
                                                                    file_entry::stampSize);
    }

    void setDirectoryPosition(std::uint16_t p) const requires(!std::is_const_v<Byte>) {
        writeLe16(bytes_ + file_entry::directoryPosition, p);
    }
    void setAttribute(std::uint8_t a) const requires(!std::is_const_v<Byte>) {
        bytes_[file_entry::attribute] = a;
    }
    void setTime(std::uint16_t t) const requires(!std::is_const_v<Byte>) {
        writeLe16(bytes_ + file_entry::time, t);
    }
    void setDate(std::uint16_t d) const requires(!std::is_const_v<Byte>) {
        writeLe16(bytes_ + file_entry::date, d);
    }
    void setSize(std::uint32_t s) const requires(!std::is_const_v<Byte>) {
        writeLe32(bytes_ + file_entry::size, s);
    }

private:
    Byte* bytes_ = nullptr;
};

// The copies: a record of its own, as a view makes it (`view.copy()`), or built up field by field
// from one that is blank (every byte a space).
struct DirectoryEntry {
    std::array<std::uint8_t, directoryEntrySize> bytes{};

    static DirectoryEntry blank() {
        DirectoryEntry entry;
        entry.bytes.fill(' ');
        return entry;
    }
    DirectoryEntryView view() const { return DirectoryEntryView(bytes); }
    MutableDirectoryEntryView view() { return MutableDirectoryEntryView(bytes); }

    std::string_view path() const { return view().path(); }
    std::uint16_t number() const { return view().number(); }
    void setNumber(std::uint16_t n) { view().setNumber(n); }
    std::uint32_t total() const { return view().total(); }
    void setTotal(std::uint32_t t) { view().setTotal(t); }
};

struct FileEntry {
    std::array<std::uint8_t, fileEntrySize> bytes{};

    static FileEntry blank() {
        FileEntry entry;
        entry.bytes.fill(' ');
        return entry;
    }
    FileEntryView view() const { return FileEntryView(bytes); }
    MutableFileEntryView view() { return MutableFileEntryView(bytes); }

    std::string_view name() const { return view().name(); }
    std::uint16_t directoryPosition() const { return view().directoryPosition(); }
    void setDirectoryPosition(std::uint16_t p) { view().setDirectoryPosition(p); }
    std::uint8_t attribute() const { return view().attribute(); }
    std::uint16_t time() const { return view().time(); }
    std::uint16_t date() const { return view().date(); }
    std::uint32_t size() const { return view().size(); }
};

template <class Byte> DirectoryEntry BasicDirectoryEntryView<Byte>::copy() const {
    DirectoryEntry entry;
    std::memcpy(entry.bytes.data(), bytes_, directoryEntrySize);
    return entry;
}
template <class Byte> FileEntry BasicFileEntryView<Byte>::copy() const {
    FileEntry entry;
    std::memcpy(entry.bytes.data(), bytes_, fileEntrySize);
    return entry;
}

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
