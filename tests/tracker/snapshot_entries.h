#pragma once
// The records of a snapshot made from plain values, for the tests of the scan, the tracker files,
// the comparison and the report.

#include <algorithm>
#include <cstdint>
#include <string>

#include "tracker/tracker_entry.h"

namespace snt::test {

inline std::uint16_t dosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
inline std::uint16_t dosTime(int hour, int minute, int second = 0) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

struct TestFile {
    std::string name;
    std::uint16_t directory = 1; // 1-based, in the snapshot's directory list
    std::uint8_t attribute = 0x20;
    std::uint16_t time = dosTime(12, 0);
    std::uint16_t date = dosDate(1993, 5, 4);
    std::uint32_t size = 100;
};

// A directory entry: the path (cut to its 60 characters) and the scan's number.
inline DirectoryEntry makeDirectoryEntry(const std::string& path, std::uint16_t number = 0) {
    DirectoryEntry entry;
    entry.bytes.fill(' ');
    std::copy_n(path.begin(), std::min<std::size_t>(path.size(), 60), entry.bytes.begin());
    entry.setNumber(number);
    return entry;
}

inline FileEntry makeFileEntry(const TestFile& file) {
    FileEntry entry;
    entry.bytes.fill(' ');
    std::copy_n(file.name.begin(), std::min<std::size_t>(file.name.size(), 12),
                entry.bytes.begin());
    entry.setDirectoryPosition(file.directory);
    entry.bytes[file_entry::attribute] = file.attribute;
    writeLe16(entry.bytes.data() + file_entry::time, file.time);
    writeLe16(entry.bytes.data() + file_entry::date, file.date);
    writeLe32(entry.bytes.data() + file_entry::size, file.size);
    return entry;
}

} // namespace snt::test
