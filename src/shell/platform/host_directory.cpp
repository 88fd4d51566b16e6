#include "shell/platform/host_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/dos_clock.h"

namespace snt {

// Identity plus both change times, to the nanosecond, so that two stamps can tell whether it is
// the same directory and whether it has changed.
DirectoryStamp stampOf(const struct stat& st) {
    DirectoryStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

// Both times must lie more than two seconds before the read. With a change at 100, a read at 102
// is not settled and one at 103 is. A directory changed about when it was read could change again
// without its times showing it.
bool namesSettled(const DirectoryStamp& stamp, std::int64_t readSeconds) {
    constexpr std::int64_t settleSeconds = 2;
    return stamp.modifiedSeconds + settleSeconds < readSeconds &&
           stamp.changedSeconds + settleSeconds < readSeconds;
}

// The wall clock, because the result is compared with file times.
std::int64_t hostSecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// --- the name map -------------------------------------------------------------------------------

void NameMap::add(std::string_view hostName) {
    // Each name keeps a terminating zero, so its text can go straight to fstatat. The offset
    // pushed is where the next name starts: adding "ab" and then "c" to an empty map pushes 3 and
    // 5.
    arena_.append(hostName);
    arena_.push_back('\0');
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
}

EntryAge entryAge(int directoryFd, const char* name) {
    EntryAge age;
#ifdef __linux__
    struct statx st {};
    // The entry itself, a link as the link; a mount point is not mounted for this.
    if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO | STATX_BTIME,
                &st) == 0) {
        age.inode = st.stx_ino;
        age.known = EntryAge::Known::InodeOnly;
        if ((st.stx_mask & STATX_BTIME) != 0) {
            age.known = EntryAge::Known::BirthTime;
            age.bornSeconds = st.stx_btime.tv_sec;
            age.bornNanoseconds = st.stx_btime.tv_nsec;
        }
        return age;
    }
    if (errno != ENOSYS) return age;
#endif
    struct stat plain {};
    if (::fstatat(directoryFd, name, &plain, AT_SYMLINK_NOFOLLOW) == 0) {
        age.inode = static_cast<std::uint64_t>(plain.st_ino);
        age.known = EntryAge::Known::InodeOnly;
    }
    return age;
}

void NameMap::finish(int directoryFd, std::vector<std::string_view>& views) {
    const std::uint32_t count = static_cast<std::uint32_t>(offsets_.size() - 1);
    shortNames_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        firstShortNameInto(hostName(i), shortNames_[i]);
    // The table of short names finds the meetings too; after settling them it is made again.
    // Only then are the names needed side by side.
    if (!buildTable()) {
        views.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            views[i] = hostName(i);
        std::vector<std::uint32_t>().swap(table_); // the settling makes a table of its own
        settleShortNameClashes(views.data(), count, shortNames_.data(), [&](std::size_t i) {
            return entryAge(directoryFd, hostNameText(static_cast<std::uint32_t>(i)));
        });
        buildTable();
    }
}

// Open addressing with linear probing. The slot count is a power of two, so a mask replaces the
// modulo, and at least twice the number of names, so a probe always meets an empty slot: 20 names
// get 64 slots. Returns false at the first duplicate, leaving the table partly filled.
bool NameMap::buildTable() {
    const std::uint32_t count = size();
    std::size_t slots = 16;
    while (slots < static_cast<std::size_t>(count) * 2)
        slots *= 2;
    table_.assign(slots, none);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = hashShortName(shortNames_[i]) & (slots - 1);
        while (table_[at] != none) {
            if (shortNames_[table_[at]] == shortNames_[i]) return false;
            at = (at + 1) & (slots - 1);
        }
        table_[at] = i;
    }
    return true;
}

void NameMap::clear() {
    arena_.clear();
    // The first offset stays, as there is always one more offset than names.
    offsets_.resize(1);
    shortNames_.clear();
    table_.clear();
}

void NameMap::assignDirectories(const NameMap& all, const std::vector<unsigned char>& types) {
    clear();
    std::uint32_t count = 0;
    std::size_t bytes = 0;
    for (std::uint32_t i = 0; i < all.size(); ++i)
        if (mayBeDirectory(types[i])) {
            ++count;
            bytes += all.hostName(i).size() + 1;
        }
    arena_.reserve(bytes);
    offsets_.reserve(count + 1);
    shortNames_.reserve(count);
    for (std::uint32_t i = 0; i < all.size(); ++i)
        if (mayBeDirectory(types[i])) {
            add(all.hostName(i));
            shortNames_.push_back(all.shortName(i));
        }
    buildTable(); // the short names are those of `all`, so no two are alike
}

// May move the text, so views taken earlier no longer hold.
void NameMap::shrinkToFit() {
    arena_.shrink_to_fit();
    offsets_.shrink_to_fit();
    shortNames_.shrink_to_fit();
    table_.shrink_to_fit();
}

std::uint32_t NameMap::find(std::string_view shortName) const {
    ShortName key;
    // A longer name would overrun the key, and an empty table would give a useless mask.
    if (shortName.empty() || shortName.size() > key.text.size() || table_.empty()) return none;
    std::copy(shortName.begin(), shortName.end(), key.text.begin());
    key.length = static_cast<std::uint8_t>(shortName.size());
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = hashShortName(key) & mask; table_[at] != none; at = (at + 1) & mask)
        if (shortNames_[table_[at]] == key) return table_[at];
    return none;
}

std::size_t NameMap::memoryBytes() const {
    return sizeof(*this) + arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
           shortNames_.capacity() * sizeof(ShortName) + table_.capacity() * sizeof(std::uint32_t);
}

// --- reading a directory ------------------------------------------------------------------------

namespace {

// Calls found(name, d_type) for every entry of the open directory but "." and "..".
template <class Found> int readEntries(int fd, bool rewind, Found&& found) {
#ifdef __linux__
    // getdents64 straight on the handle, from its start: the handle stays ours to use again.
    if (rewind && ::lseek(fd, 0, SEEK_SET) < 0) return errno;
    alignas(8) char buffer[32768];
    while (true) {
        ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return 0;
        // Records vary in length, and the next read overwrites the buffer, so `found` must copy
        // any name it keeps.
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            found(name, entry->d_type);
        }
    }
#else
    (void)rewind;
    // closedir closes the descriptor it was given, so a separate one is opened; it also starts at
    // the beginning, which makes rewinding needless.
    int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return errno;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        int error = errno;
        ::close(own);
        return error;
    }
    int error = 0;
    while (true) {
        // readdir returns null both at the end and on failure; only errno tells them apart.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        found(name, entry->d_type);
    }
    ::closedir(dir);
    return error;
#endif
}

} // namespace

int readNameMap(int fd, NameMap& names) {
    int error =
        readEntries(fd, true, [&](std::string_view name, unsigned char) { names.add(name); });
    std::vector<std::string_view> views;
    names.finish(fd, views);
    return error;
}

void fillMetadata(const struct stat& st, bool hidden, ListedEntry& entry, DosTimePacker* times) {
    entry.attributes = 0;
    if (S_ISDIR(st.st_mode))
        entry.attributes |= dos_attribute::directory;
    else
        entry.attributes |= dos_attribute::archive;
    if ((st.st_mode & S_IWUSR) == 0) entry.attributes |= dos_attribute::readOnly;
    if (hidden) entry.attributes |= dos_attribute::hidden;
    const auto modified = static_cast<std::int64_t>(st.st_mtime);
    PackedDateTime packed = times != nullptr ? times->pack(modified) : packDosDateTime(modified);
    entry.date = packed.date;
    entry.time = packed.time;
    // A DOS size field holds 32 bits: files of 4 GiB or more show the largest value. A
    // directory's is 0; its size on the host tells how large it is.
    entry.directoryBytes = 0;
    if (S_ISDIR(st.st_mode)) {
        entry.size = 0;
        entry.directoryBytes = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), UINT32_MAX));
    } else if (static_cast<std::uint64_t>(st.st_size) >= 0x100000000ull) {
        entry.size = 0xFFFFFFFFu;
    } else {
        entry.size = static_cast<std::uint32_t>(st.st_size);
    }
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
}

namespace {

ListedEntry dotEntry(const DirectoryStamp& stamp, std::uint8_t dots, DosTimePacker* times) {
    ListedEntry entry;
    PackedDateTime packed = times != nullptr ? times->pack(stamp.modifiedSeconds)
                                             : packDosDateTime(stamp.modifiedSeconds);
    entry.date = packed.date;
    entry.time = packed.time;
    entry.attributes = dos_attribute::directory;
    entry.inode = stamp.inode;
    for (std::uint8_t i = 0; i < dots; ++i)
        entry.name.text[i] = '.';
    entry.name.length = dots;
    return entry;
}

} // namespace

namespace {

struct EntryLook {
    bool listed = false; // `st` holds what the entry stands for
    bool isLink = false;
    int error = 0; // the entry is there and cannot be looked at
};

// The metadata of one entry of a listing, a link followed to what it names. A link that leads
// nowhere (dangling, a loop, a target out of reach) is no entry, and nor is an entry gone since
// the names were read; an entry itself out of reach is an error of the whole directory.
EntryLook lookAtEntry(int fd, const char* name, unsigned char type, struct stat& st) {
    EntryLook look;
    auto lookItself = [&] {
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (errno != ENOENT) look.error = errno;
        return false;
    };
    if (type == DT_LNK) {
        look.isLink = true;
        look.listed = ::fstatat(fd, name, &st, 0) == 0;
        if (!look.listed) lookItself(); // the link itself out of reach is the directory's fault
        return look;
    }
    if (!lookItself()) return look;
    look.isLink = S_ISLNK(st.st_mode);
    look.listed = !look.isLink || ::fstatat(fd, name, &st, 0) == 0;
    return look;
}

} // namespace

// With 100 entries, a capacity of 264 stays and 265 is trimmed. A name map that others share is
// left alone, since shrinking could move text they are using.
void trimListing(DirectoryListing& listing) {
    constexpr std::size_t alwaysKept = 64; // entries: small directories never shrink anything
    if (listing.entries.capacity() <= 2 * listing.entries.size() + alwaysKept) return;
    listing.entries.shrink_to_fit();
    listing.types.shrink_to_fit();
    if (listing.names != nullptr && listing.names.use_count() == 1) listing.names->shrinkToFit();
}

void listDirectory(int fd, const ListingPlace& place, DirectoryListing& listing) {
    listing.error = 0;
    listing.entries.clear();
    listing.types.clear();
    if (listing.names == nullptr || listing.names.use_count() > 1)
        listing.names = std::make_shared<NameMap>();
    else
        listing.names->clear();
    struct stat st {};
    if (place.self != nullptr) {
        listing.stamp = *place.self;
    } else if (::fstat(fd, &st) == 0) {
        listing.stamp = stampOf(st);
    } else {
        listing.error = errno;
        return;
    }
    listing.readSeconds = hostSecondsNow();
    if (place.withDots) {
        DirectoryStamp parent;
        bool haveParent = place.parent != nullptr;
        if (haveParent) {
            parent = *place.parent;
        } else if (::fstatat(fd, "..", &st, 0) == 0) {
            parent = stampOf(st);
            haveParent = true;
        }
        if (haveParent) {
            listing.entries.push_back(dotEntry(listing.stamp, 1, place.times));
            listing.entries.push_back(dotEntry(parent, 2, place.times));
        }
    }

    NameMap& names = *listing.names;
    std::vector<unsigned char>& types = listing.types;
    listing.error = readEntries(fd, place.rewind, [&](std::string_view name, unsigned char type) {
        names.add(name);
        types.push_back(type);
    });
    std::vector<std::string_view> ownScratch;
    names.finish(fd, place.scratch != nullptr ? *place.scratch : ownScratch);
    const std::size_t dots = listing.entries.size();
    const std::uint32_t count = names.size();
    // A slot for every name, in the order of the names; those not listed keep no name index.
    listing.entries.resize(dots + count);
    ListedEntry* slots = listing.entries.data() + dots;
    // The error of the first entry that cannot be looked at, from `begin` on, or 0.
    auto lookAt = [&](std::uint32_t begin, std::uint32_t end) {
        struct stat st {};
        for (std::uint32_t i = begin; i < end; ++i) {
            const unsigned char type = types[i];
            if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
            const char* name = names.hostNameText(i);
            const EntryLook look = lookAtEntry(fd, name, type, st);
            // The directory can be read and not searched (no execute permission), or an entry
            // cannot be looked at: its files cannot be recorded, and the listing says so.
            if (look.error != 0) return look.error;
            if (!look.listed) continue;
            if (S_ISDIR(st.st_mode)) {
                if (look.isLink || static_cast<std::uint64_t>(st.st_dev) != place.rootDevice)
                    continue;
            } else if (!S_ISREG(st.st_mode)) {
                continue;
            }
            fillMetadata(st, name[0] == '.', slots[i], place.times);
            slots[i].name = names.shortName(i);
            slots[i].nameIndex = i;
        }
        return 0;
    };
    if (listing.error == 0) {
        // A large directory is looked at in pieces, perhaps by several threads at once; the
        // first error in the order of the names is the listing's, as when looked at alone.
        constexpr std::uint32_t piece = 256;
        if (place.pieces != nullptr && count >= 4 * piece) {
            std::vector<int> errors((count + piece - 1) / piece, 0);
            place.pieces->runPieces(
                static_cast<std::uint32_t>(errors.size()), [&](std::uint32_t p) {
                    errors[p] = lookAt(p * piece, std::min(count, (p + 1) * piece));
                });
            for (int error : errors)
                if (error != 0) {
                    listing.error = error;
                    break;
                }
        } else {
            listing.error = lookAt(0, count);
        }
    }
    if (listing.error != 0) {
        listing.entries.clear();
        return;
    }
    listing.entries.erase(
        std::remove_if(listing.entries.begin() + static_cast<std::ptrdiff_t>(dots),
                       listing.entries.end(),
                       [](const ListedEntry& entry) { return entry.nameIndex == NameMap::none; }),
        listing.entries.end());
    std::sort(listing.entries.begin() + static_cast<std::ptrdiff_t>(dots), listing.entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
}

} // namespace snt
