#pragma once
// The name maps of host directories, kept while each directory stays exactly as it was. Finding
// C:\A\B\C\*.* needs the short names of the entries of C:\, A and B, and a short name depends on
// every name of its directory; reading those directories again for every search made a drive scan
// quadratic in the width of a directory. A remembered map is used only while the directory's
// device, inode, modification and change times are those it was read with: adding, removing or
// renaming an entry moves both times, so a change on the host is still seen by the next search.
// A map read within two seconds of the directory's last change is not kept at all (see
// namesSettled). What each entry is, and its metadata, is never kept here.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "shell/platform/host_directory.h"

namespace snt {

class DirectoryMemo {
public:
    // The maps are dropped, least recently used first, beyond `byteLimit`.
    explicit DirectoryMemo(std::size_t byteLimit = std::size_t{64} << 20);

    // The map of the directory in the state `stamp`, or null. A map of its directories alone
    // (see NameMap::assignDirectories) is found only when `directoriesSuffice`.
    std::shared_ptr<const NameMap> find(const DirectoryStamp& stamp,
                                        bool directoriesSuffice = false);

    // Keeps a map read at `readSeconds` (host clock) from the directory in the state `stamp`,
    // unless the directory had changed too recently. True when it was kept. A map of the
    // directories alone does not take the place of a whole map of the same state.
    bool remember(const DirectoryStamp& stamp, std::shared_ptr<const NameMap> names,
                  std::int64_t readSeconds, bool directoriesOnly = false);

    std::size_t size() const { return directories_.size(); }
    std::size_t memoryBytes() const { return bytes_; }

private:
    struct Key {
        std::uint64_t device, inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return static_cast<std::size_t>((key.inode * 0x9E3779B97F4A7C15ull) ^ key.device);
        }
    };
    struct Known {
        DirectoryStamp stamp;
        std::shared_ptr<const NameMap> names;
        std::size_t bytes = 0;
        bool directoriesOnly = false;
        std::list<Key>::iterator recent;
    };
    void forget(std::unordered_map<Key, Known, KeyHash>::iterator known);

    std::size_t byteLimit_;
    std::size_t bytes_ = 0;
    std::list<Key> recent_; // most recently used first
    std::unordered_map<Key, Known, KeyHash> directories_;
};

} // namespace snt
