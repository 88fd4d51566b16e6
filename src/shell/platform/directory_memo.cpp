/*
 * Caches name maps by device and inode within a byte limit. The table and the recency list hold
 * the same keys, and each table entry stores its list position, so a hit moves to the front
 * cheaply and eviction takes the back.
 */
#include "shell/platform/directory_memo.h"

namespace snt {

DirectoryMemo::DirectoryMemo(std::size_t byteLimit) : byteLimit_(byteLimit) {}

std::shared_ptr<const NameMap> DirectoryMemo::find(const DirectoryStamp& stamp,
                                                   bool directoriesSuffice) {
    auto known = directories_.find(Key{stamp.device, stamp.inode});
    if (known == directories_.end()) return nullptr;
    if (!(known->second.stamp == stamp)) {
        forget(known);
        return nullptr;
    }
    // The map stays for callers it suffices; this miss doesn't count as a use.
    if (known->second.directoriesOnly && !directoriesSuffice) return nullptr;
    recent_.splice(recent_.begin(), recent_, known->second.recent);
    return known->second.names;
}

bool DirectoryMemo::remember(const DirectoryStamp& stamp, std::shared_ptr<const NameMap> names,
                             std::int64_t readSeconds, bool directoriesOnly) {
    const Key key{stamp.device, stamp.inode};
    if (auto old = directories_.find(key); old != directories_.end()) {
        if (directoriesOnly && !old->second.directoriesOnly && old->second.stamp == stamp)
            return true;
        // The old map goes even if the new one is refused below.
        forget(old);
    }
    if (names == nullptr || !namesSettled(stamp, readSeconds)) return false;
    const std::size_t bytes = names->memoryBytes() + sizeof(Known) + 64;
    // With a limit of 100 and 90 held, a map of 20 evicts until at most 80 remain.
    while (!recent_.empty() && bytes_ + bytes > byteLimit_)
        forget(directories_.find(recent_.back()));
    if (bytes > byteLimit_) return false;
    recent_.push_front(key);
    directories_.emplace(key,
                         Known{stamp, std::move(names), bytes, directoriesOnly, recent_.begin()});
    bytes_ += bytes;
    return true;
}

void DirectoryMemo::forget(std::unordered_map<Key, Known, KeyHash>::iterator known) {
    bytes_ -= known->second.bytes;
    // Must precede the table erase, which destroys the stored list position.
    recent_.erase(known->second.recent);
    directories_.erase(known);
}

} // namespace snt
