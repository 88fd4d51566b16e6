#include "shell/platform/directory_memo.h"

#include <sys/stat.h>

namespace snt {

std::optional<DirectoryMemo::Stamp> DirectoryMemo::stampOf(const std::string& hostDirectory) {
    struct stat st {};
    if (::stat(hostDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

DirectoryMemo::Lookup DirectoryMemo::findSubdirectory(const std::string& hostDirectory,
                                                      const Stamp& stamp,
                                                      const std::string& shortName,
                                                      std::string& hostName) const {
    auto known = directories_.find(hostDirectory);
    if (known == directories_.end() || !(known->second.stamp == stamp)) return Lookup::Unknown;
    for (const auto& [name, host] : known->second.subdirectories)
        if (name == shortName) {
            hostName = host;
            return Lookup::Found;
        }
    return Lookup::Missing;
}

void DirectoryMemo::remember(const std::string& hostDirectory, const Stamp& stamp,
                             const HostListing& listing, std::int64_t hostNowSeconds) {
    constexpr std::int64_t settleSeconds = 2;
    // A link's target can come and go without a change to this directory, and with it the
    // entry and the short names of its siblings.
    if (listing.error != 0 || listing.hasLinks ||
        stamp.modifiedSeconds + settleSeconds >= hostNowSeconds ||
        stamp.changedSeconds + settleSeconds >= hostNowSeconds) {
        directories_.erase(hostDirectory);
        return;
    }
    if (directories_.size() >= capacity) directories_.clear();
    Known& known = directories_[hostDirectory];
    known.stamp = stamp;
    known.subdirectories.clear();
    for (const HostEntry& entry : listing.entries)
        if (entry.directory) known.subdirectories.emplace_back(entry.shortName, entry.hostName);
}

} // namespace snt
