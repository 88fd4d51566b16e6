#pragma once
// One host directory as DOS sees it. Its name map tells which host name stands behind which 8.3
// name; it depends on the names present, whatever each entry is, and, where names meet, on the
// entries' ages (birth time, inode), so it stays right while the directory's own times stay. Its
// listing holds the regular files and directories with their DOS metadata, in the order of their
// short names, and is read afresh for every search.

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/dos_clock.h"
#include "shell/platform/short_name.h"

struct stat;

namespace snt {

namespace dos_attribute {
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volumeLabel = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
} // namespace dos_attribute

// What tells one state of a directory from another: adding, removing or renaming an entry moves
// its modification and change times.
struct DirectoryStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const DirectoryStamp&) const = default;
    bool sameDirectory(const DirectoryStamp& other) const {
        return device == other.device && inode == other.inode;
    }
};
DirectoryStamp stampOf(const struct stat& st);

// A directory's names read at `readSeconds` (host clock) can be trusted later, while its stamp is
// unchanged, only if they were read two seconds or more after its last change: a coarse file-system
// clock could give a second change within the same tick the same times.
bool namesSettled(const DirectoryStamp& stamp, std::int64_t readSeconds);

// The host's own clock, seconds since the epoch.
std::int64_t hostSecondsNow();

// A listing's entry of this type (d_type) may be a directory: one, or one the file system does
// not say the type of.
inline bool mayBeDirectory(unsigned char type) {
    return type == DT_DIR || type == DT_UNKNOWN;
}

// Every name of one host directory but "." and "..", with its short name.
class NameMap {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    // Adds a name; `finish` then gives every name its short name, asking the entries of the
    // open directory `directoryFd` for their ages where names meet (`scratch` is memory it may
    // use and keep for the next time).
    void add(std::string_view hostName);
    void finish(int directoryFd, std::vector<std::string_view>& scratch);
    // Empties the map, keeping its memory for the next directory.
    void clear();
    // Gives back the memory beyond what the names held now need.
    void shrinkToFit();
    // Makes this a map of those names of `all` whose d_type in `types` (one per name) says they
    // may be directories (DT_DIR, DT_UNKNOWN), with the short names they have there, which all
    // names of the directory decided. It finds every directory of `all` by its short name, and
    // what it does not hold is no directory: enough to find a path's way through a directory,
    // in a fraction of the memory where most entries are files.
    void assignDirectories(const NameMap& all, const std::vector<unsigned char>& types);

    std::uint32_t size() const { return static_cast<std::uint32_t>(shortNames_.size()); }
    std::string_view hostName(std::uint32_t i) const {
        return std::string_view(arena_.data() + offsets_[i], offsets_[i + 1] - offsets_[i] - 1);
    }
    // Zero-terminated, for host calls.
    const char* hostNameText(std::uint32_t i) const { return arena_.data() + offsets_[i]; }
    const ShortName& shortName(std::uint32_t i) const { return shortNames_[i]; }
    // The name whose short name is `shortName`, or `none`: a hash look-up.
    std::uint32_t find(std::string_view shortName) const;
    std::size_t memoryBytes() const;

private:
    bool buildTable(); // false when two short names are alike

    std::string arena_;                     // the host names, each zero-terminated
    std::vector<std::uint32_t> offsets_{0}; // where each begins, and one past the last
    std::vector<ShortName> shortNames_;
    std::vector<std::uint32_t> table_; // open addressing over the short names
};

// The age of the entry `name` of the open directory, for names that meet: its birth time where
// the file system keeps one, and its inode number.
EntryAge entryAge(int directoryFd, const char* name);

// Reads all names of the open directory `fd` (from its start). Returns 0 or an errno.
int readNameMap(int fd, NameMap& names);

// One entry of a listing, as a search hands it out.
struct ListedEntry {
    ShortName name;
    std::uint8_t attributes = 0;
    std::uint16_t time = 0, date = 0;
    std::uint32_t size = 0;
    std::uint32_t nameIndex = NameMap::none; // in the listing's names; none for "." and ".."
    std::uint32_t directoryBytes = 0;        // a directory's size on the host, for reading ahead
    std::uint64_t inode = 0;                 // of a directory, for reading ahead
    bool isDirectory() const { return (attributes & dos_attribute::directory) != 0; }
};

struct DirectoryListing {
    int error = 0;        // errno of a failed read of the directory
    DirectoryStamp stamp; // taken before the names were read
    std::int64_t readSeconds = 0;
    std::shared_ptr<NameMap> names;
    // "." and ".." first (but in a root), then the regular files and directories (a link to a
    // file standing for the file) in the order of their short names.
    std::vector<ListedEntry> entries;
    std::vector<unsigned char> types; // each name's d_type
    // For a listing read ahead: the directory's host path below the drive root, and when.
    std::string hostPath;
    std::chrono::steady_clock::time_point readAt;
};

// Runs the pieces 0 to count - 1 of one listing's work and returns once every piece has run: some
// perhaps at once on other threads, so `run` is called from several threads together.
class PieceRunner {
public:
    virtual void runPieces(std::uint32_t count, const std::function<void(std::uint32_t)>& run) = 0;

protected:
    ~PieceRunner() = default;
};

// What the caller knows of the directory it lists.
struct ListingPlace {
    std::uint64_t rootDevice = 0; // directories on another file system are left out
    bool withDots = false;        // not a root: "." and ".." come first
    bool rewind = true;           // the handle was read before
    // Stamps of the directory and of its parent taken just now, if the caller has them; else
    // the listing takes them itself.
    const DirectoryStamp* self = nullptr;
    const DirectoryStamp* parent = nullptr;
    DosTimePacker* times = nullptr;                   // one to use, if the caller has one
    std::vector<std::string_view>* scratch = nullptr; // the calling thread's, if it has one
    // Where the entries of a large directory are looked at in pieces, if anywhere.
    PieceRunner* pieces = nullptr;
};

// Gives back what a listing reused for a smaller directory holds beyond twice its need: memory
// kept for reuse then follows the directories of the moment, not the largest one ever listed.
void trimListing(DirectoryListing& listing);

// Lists the open directory `fd` into `listing`, reusing the memory it holds. Sockets, FIFOs,
// devices, links to directories and dangling links are not part of it, and nor are directories on
// another file system than the drive root's (mount points below a drive), so that a drive's scan
// stays on its own file system; all their names still count for the short names. Each entry's
// metadata comes from fstatat, never from opening it, so a FIFO cannot block the listing.
void listDirectory(int fd, const ListingPlace& place, DirectoryListing& listing);

// The DOS attributes, date, time and size of a host entry's metadata.
void fillMetadata(const struct stat& st, bool hidden, ListedEntry& entry,
                  DosTimePacker* times = nullptr);

} // namespace snt
