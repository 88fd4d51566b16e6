// The directory search: find first reads the whole host directory once and find next hands the
// matching entries out, "." and ".." first, then in the order of their short names. A full search
// ("*.*" with directories) of a directory is taken to be a step of a breadth-first walk: the
// directories it finds are read ahead, in order, for the find-first calls that will come for them.

#include <algorithm>
#include <cstring>

#include "shell/platform/dos.h"

namespace snt {

namespace {

// A name or pattern in the 11 characters of an FCB: 8 of name and 3 of extension, space-padded;
// "*" fills the rest of its part with "?".
void toFcbForm(std::string_view name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    auto fill = [](std::string_view part, char* to, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (std::size_t j = i; j < width; ++j)
                    to[j] = '?';
                return;
            }
            to[i] = part[i];
        }
    };
    fill(base, out, 8);
    fill(extension, out + 8, 3);
}

bool fcbMatches(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

constexpr std::uint8_t specialAttributes =
    dos_attribute::hidden | dos_attribute::system | dos_attribute::directory;

// Hidden, system and directory entries are found only when the mask asks for them; read-only
// and archive never keep an entry out.
bool attributesWanted(std::uint8_t attributes, std::uint16_t mask) {
    return (attributes & specialAttributes & ~mask) == 0;
}

} // namespace

void Dos::setDiskTransferArea(std::uint8_t* area) {
    transferArea_ = area;
}

void Dos::fillTransferArea(const ListedEntry& entry) {
    std::uint8_t* dta = transferArea_;
    dta[dta_offset::attribute] = entry.attributes;
    dta[dta_offset::time] = static_cast<std::uint8_t>(entry.time);
    dta[dta_offset::time + 1] = static_cast<std::uint8_t>(entry.time >> 8);
    dta[dta_offset::date] = static_cast<std::uint8_t>(entry.date);
    dta[dta_offset::date + 1] = static_cast<std::uint8_t>(entry.date >> 8);
    for (int i = 0; i < 4; ++i)
        dta[dta_offset::size + i] = static_cast<std::uint8_t>(entry.size >> (8 * i));
    std::memset(dta + dta_offset::name, 0, 13);
    std::memcpy(dta + dta_offset::name, entry.name.text.data(), entry.name.length);
}

DosResult<DirectoryListing> Dos::listForSearch(const Resolved& target, bool fullListing) {
    const DriveHandles& handles = driveHandles_[target.drive];
    const bool walking = fullListing && readAheadThreads_ > 0;
    bool announced = false;
    std::optional<DirectoryListing> listing;
    if (walking && readAhead_ && walkDrive_ == target.drive && !target.parent.root)
        announced = readAhead_->take(target.parent.stamp, listing);
    // A listing read ahead counts only while the directory is as it was then; every DOS result
    // stays what a listing read now would give.
    if (listing && (listing->error != 0 || !(listing->stamp == target.parent.stamp)))
        listing.reset();
    if (listing) {
        ++hostReads_.readAhead;
    } else {
        int fault = withDeviceRetry(target.drive, false, [&] {
            listing = listDirectory(target.parent.fd, !target.parent.root, handles.rootDevice);
            return listing->error;
        });
        ++hostReads_.listings;
        if (fault != 0) return dosFailure<DirectoryListing>(errorFor(fault, false));
    }
    directoryMemo_.remember(listing->stamp, listing->names, listing->readSeconds);

    if (walking) {
        if (!announced) {
            // A walk starts here: what was read ahead for another goes.
            if (!readAhead_) readAhead_ = std::make_unique<DirectoryReadAhead>(readAheadThreads_);
            readAhead_->start(handles.rootFd, handles.rootDevice);
            walkDrive_ = target.drive;
        }
        std::string path;
        for (const ListedEntry& entry : listing->entries) {
            if (!entry.isDirectory() || entry.nameIndex == NameMap::none) continue;
            path = target.parentRelative;
            if (!path.empty()) path += '/';
            path += listing->names->hostName(entry.nameIndex);
            readAhead_->expect(path, entry.inode);
        }
    }
    return dosSuccess(std::move(*listing));
}

DosStatus Dos::findFirst(std::string_view pathWithPattern, std::uint16_t attributeMask) {
    if (transferArea_ == nullptr) return DosStatus{dos_error::invalidFunction};
    searches_.erase(transferArea_);
    DosResult<Resolved> resolved = resolve(pathWithPattern, true, readAheadThreads_ > 0);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    // A path that names no pattern (the root itself) finds nothing.
    if (target.name.empty()) return DosStatus{dos_error::noMoreFiles};

    char pattern[11];
    toFcbForm(target.name, pattern);
    const bool everyName = std::all_of(pattern, pattern + 11, [](char c) { return c == '?'; });
    DosResult<DirectoryListing> listing =
        listForSearch(target, everyName && (attributeMask & dos_attribute::directory) != 0);
    if (listing.carry()) return DosStatus{listing.error};

    std::vector<ListedEntry>& matches = listing.value.entries;
    if (!everyName || (specialAttributes & ~attributeMask) != 0) {
        std::erase_if(matches, [&](const ListedEntry& entry) {
            char name[11];
            toFcbForm(entry.name.view(), name);
            return !fcbMatches(pattern, name) || !attributesWanted(entry.attributes, attributeMask);
        });
    }
    if (matches.empty()) return DosStatus{dos_error::noMoreFiles};
    fillTransferArea(matches[0]);
    if (matches.size() > 1) searches_.emplace(transferArea_, SearchState{std::move(matches), 1});
    return DosStatus{};
}

DosStatus Dos::findNext() {
    if (transferArea_ == nullptr) return DosStatus{dos_error::noMoreFiles};
    auto found = searches_.find(transferArea_);
    if (found == searches_.end()) return DosStatus{dos_error::noMoreFiles};
    SearchState& search = found->second;
    fillTransferArea(search.matches[search.next++]);
    // The last entry has been handed out: the state goes, the next call answers 12h.
    if (search.next == search.matches.size()) searches_.erase(found);
    return DosStatus{};
}

} // namespace snt
