#pragma once
// The subdirectory names of host directories that a path went through, kept while each directory
// stays exactly as it was. Finding C:\A\B\C\*.* needs the short names of the entries of C:\, A and
// B; reading those directories again for every search made a drive scan three times slower than
// `find`. A remembered directory is used only while its inode, modification and change times are
// those of its listing, and adding, removing or renaming an entry moves both times, so a change on
// the host is still seen by the next search. A directory changed within the last two seconds is
// not remembered at all, since coarse file-system clocks could hide a second change, nor is one
// that holds a link, whose target can change elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/platform/host_directory.h"

namespace snt {

class DirectoryMemo {
public:
    struct Stamp {
        std::uint64_t device = 0, inode = 0;
        std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0, changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    // The directory's stamp now, or nothing when it cannot be read.
    static std::optional<Stamp> stampOf(const std::string& hostDirectory);

    enum class Lookup { Unknown, Found, Missing };
    // Looks `shortName` up among the remembered subdirectories of `hostDirectory`, if the memory
    // of it is still good for `stamp`. On Found, `hostName` is set.
    Lookup findSubdirectory(const std::string& hostDirectory, const Stamp& stamp,
                            const std::string& shortName, std::string& hostName) const;

    // Remembers the subdirectories of a listing made after `stamp` was taken, unless the
    // directory changed too recently (`hostNowSeconds` is the host clock).
    void remember(const std::string& hostDirectory, const Stamp& stamp, const HostListing& listing,
                  std::int64_t hostNowSeconds);

    std::size_t size() const { return directories_.size(); }

private:
    struct Known {
        Stamp stamp;
        std::vector<std::pair<std::string, std::string>> subdirectories; // short name, host name
    };
    // More would be a tree of that many directories with subdirectories: start over then.
    static constexpr std::size_t capacity = 65536;
    std::unordered_map<std::string, Known> directories_;
};

} // namespace snt
