#pragma once
// One host directory as DOS sees it: its regular files and directories with their 8.3 names, in
// the order of those names. Read whole, once, every time it is asked for; nothing is cached.

#include <cstdint>
#include <string>
#include <vector>

namespace snt {

namespace dos_attribute {
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volumeLabel = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
} // namespace dos_attribute

struct HostEntry {
    std::string hostName;
    std::string shortName;
    bool directory = false;
    // Filled when the listing was asked for metadata.
    std::uint8_t attributes = 0;
    std::uint16_t time = 0, date = 0;
    std::uint32_t size = 0;
};

enum class ListingDetail { Names, Metadata };

struct HostListing {
    std::vector<HostEntry> entries; // sorted by short name
    int error = 0;                  // errno of a failed read of the directory
    // A link was among the entries: what the listing holds then depends on other directories too.
    bool hasLinks = false;
    // With Metadata: the directory itself and its parent, for the "." and ".." entries.
    bool haveDots = false;
    HostEntry self, parent;
};

// Lists `hostDirectory`. Sockets, FIFOs, devices, links to directories and dangling links are not
// part of it; a link to a file stands for the file. With `Metadata`, directories on another file
// system than `rootDevice` (mount points below a drive) are left out too, so a drive's scan stays
// on its own file system (their names still count when the siblings are named), and every
// entry has its DOS attributes, date, time and size.
HostListing listHostDirectory(const std::string& hostDirectory, ListingDetail detail,
                              std::uint64_t rootDevice);

} // namespace snt
