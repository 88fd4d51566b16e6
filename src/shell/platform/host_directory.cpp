#include "shell/platform/host_directory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/dos_clock.h"
#include "shell/platform/short_name.h"

namespace snt {

namespace {

void fillMetadata(const struct stat& st, const std::string& hostName, HostEntry& entry) {
    entry.attributes = 0;
    if (S_ISDIR(st.st_mode))
        entry.attributes |= dos_attribute::directory;
    else
        entry.attributes |= dos_attribute::archive;
    if ((st.st_mode & S_IWUSR) == 0) entry.attributes |= dos_attribute::readOnly;
    if (!hostName.empty() && hostName[0] == '.') entry.attributes |= dos_attribute::hidden;
    PackedDateTime packed = packDosDateTime(static_cast<std::int64_t>(st.st_mtime));
    entry.date = packed.date;
    entry.time = packed.time;
    // A DOS size field holds 32 bits: files of 4 GiB or more show the largest value.
    if (S_ISDIR(st.st_mode))
        entry.size = 0;
    else if (static_cast<std::uint64_t>(st.st_size) >= 0x100000000ull)
        entry.size = 0xFFFFFFFFu;
    else
        entry.size = static_cast<std::uint32_t>(st.st_size);
}

class DirectoryHandle {
public:
    explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
    ~DirectoryHandle() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

} // namespace

HostListing listHostDirectory(const std::string& hostDirectory, ListingDetail detail,
                              std::uint64_t rootDevice) {
    HostListing listing;
    int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    DirectoryHandle dir(fdopendir(fd));
    if (dir.get() == nullptr) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    const bool metadata = detail == ListingDetail::Metadata;
    if (metadata) {
        struct stat self {
        }, parent{};
        if (::fstat(fd, &self) == 0 && ::fstatat(fd, "..", &parent, 0) == 0) {
            fillMetadata(self, "", listing.self);
            fillMetadata(parent, "", listing.parent);
            listing.haveDots = true;
        }
    }
    std::vector<bool> leftOut; // mount points: named with their siblings, then dropped
    while (true) {
        // errno tells the end of the directory from a failed read; fstatat below may set it.
        errno = 0;
        dirent* found = readdir(dir.get());
        if (found == nullptr) {
            listing.error = errno;
            break;
        }
        std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        HostEntry entry;
        bool include = false;
        bool otherDevice = false;
        bool knownType = found->d_type == DT_REG || found->d_type == DT_DIR;
        if (knownType && !metadata) {
            include = true;
            entry.directory = found->d_type == DT_DIR;
        } else if (knownType || found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
            // Follows a link to what it names; a loop or a dangling link fails here and is
            // left out. fstatat never opens the entry, so a FIFO cannot block the listing.
            struct stat st {};
            bool isLink = found->d_type == DT_LNK;
            if (found->d_type == DT_UNKNOWN) {
                struct stat own {};
                if (fstatat(fd, found->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
                isLink = S_ISLNK(own.st_mode);
            }
            listing.hasLinks = listing.hasLinks || isLink;
            if (fstatat(fd, found->d_name, &st, 0) != 0) continue;
            if (S_ISREG(st.st_mode))
                include = true;
            else if (S_ISDIR(st.st_mode) && !isLink) {
                include = true;
                otherDevice = metadata && static_cast<std::uint64_t>(st.st_dev) != rootDevice;
            }
            entry.directory = S_ISDIR(st.st_mode);
            if (include && metadata) fillMetadata(st, std::string(name), entry);
        }
        if (!include) continue;
        entry.hostName.assign(name);
        listing.entries.push_back(std::move(entry));
        leftOut.push_back(otherDevice);
    }

    std::vector<std::string_view> names;
    names.reserve(listing.entries.size());
    for (const HostEntry& entry : listing.entries)
        names.push_back(entry.hostName);
    std::vector<std::string> shortNames = assignShortNames(names);
    for (std::size_t i = 0; i < shortNames.size(); ++i)
        listing.entries[i].shortName = std::move(shortNames[i]);
    if (std::find(leftOut.begin(), leftOut.end(), true) != leftOut.end()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < listing.entries.size(); ++i)
            if (!leftOut[i]) listing.entries[kept++] = std::move(listing.entries[i]);
        listing.entries.resize(kept);
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.shortName < b.shortName; });
    return listing;
}

} // namespace snt
