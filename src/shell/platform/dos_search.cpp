// The directory search: find first reads the whole host directory once and find next hands the
// matching entries out, "." and ".." first, then in the order of their short names. A full search
// ("*.*" with directories) of a directory is taken to be a step of a breadth-first walk: the
// directories it finds are read ahead, in order, for the find-first calls that will come for them
// (or, with no worker threads, found again at those calls from where the listing found them).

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

// The names of a very large directory are not kept for the next listing: a walk meets few such
// directories, and their memory would stay with it to the end.
void releaseLargeListing(DirectoryListing& listing, std::vector<std::string_view>& scratch) {
    constexpr std::size_t keptNames = 4096;
    // Swapped with empty ones: assigning {} would keep the memory.
    if (scratch.capacity() > keptNames) std::vector<std::string_view>().swap(scratch);
    if (listing.names == nullptr || listing.names->size() <= keptNames) return;
    listing.names.reset();
    std::vector<unsigned char>().swap(listing.types);
    std::vector<ListedEntry>().swap(listing.entries);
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

DosResult<DirectoryListing*> Dos::listForSearch(std::uint8_t drive,
                                                const std::vector<std::string>& components,
                                                std::size_t count, bool walking) {
    DirectoryReadAhead::Place& place = walkPlace_;
    std::string relative; // host names from the root, for a walk that starts here
    bool announced = false;
    takenListing_.reset();
    if (readAhead_ && readAhead_->forkedAway()) stopReadAhead();
    if (walking && readAhead_ && walkDrive_ == drive)
        announced = readAhead_->take(components, count, takenListing_, place);
    if (walking && !announced) place = DirectoryReadAhead::Place{}; // a walk's first
    if (takenListing_ && takenListing_->error != 0) readAhead_->recycle(std::move(takenListing_));
    DirectoryListing* listing = nullptr;
    if (takenListing_) {
        ++hostReads_.readAhead;
        listing = takenListing_.get();
    } else if (announced && readAhead_->readNow(place, ownListing_, listingScratch_)) {
        // Not read ahead: listed now from where the walk's listing of its parent found it, as
        // a worker would have (the directory itself is read afresh and must be the one that
        // listing named; the names of the levels above are those that listing went by, as
        // with the read-ahead). No name map is kept for it: the walk finds its subdirectories
        // the same way.
        ++hostReads_.listings;
        listing = &ownListing_;
    } else {
        DosResult<DirectoryRef> directory =
            openDirectory(drive, components, count, walking ? &relative : nullptr);
        if (directory.carry()) return dosFailure<DirectoryListing*>(directory.error);
        const DirectoryRef& at = directory.value;
        ListingPlace where;
        where.rootDevice = driveHandles_[drive].rootDevice;
        where.withDots = !at.root;
        where.rewind = !at.fresh;
        where.self = &at.stamp;
        where.parent = at.root ? nullptr : &at.parentStamp;
        where.times = &timePacker_;
        where.scratch = &listingScratch_;
        listing = &ownListing_;
        int fault = withDeviceRetry(drive, false, [&] {
            listDirectory(at.fd, where, *listing);
            where.rewind = true; // for a retry
            return listing->error;
        });
        ++hostReads_.listings;
        if (fault != 0) return dosFailure<DirectoryListing*>(errorFor(fault, false));
        // The names of the subdirectories are kept for the searches below this directory (its
        // files' names, most of a tree's, are not needed for those); a directory without
        // subdirectories is kept only once a path goes through it (opening its files).
        if (std::any_of(listing->entries.begin(), listing->entries.end(), [](const ListedEntry& e) {
                return e.isDirectory() && e.nameIndex != NameMap::none;
            })) {
            auto directories = std::make_shared<NameMap>();
            directories->assignDirectories(*listing->names, listing->types);
            directoryMemo_.remember(listing->stamp, std::move(directories), listing->readSeconds,
                                    true);
        }
    }
    if (walking) {
        if (!announced) {
            // A walk starts here: what was read ahead for another goes.
            std::string dosPath;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) dosPath += '\\';
                dosPath += components[i];
            }
            if (!readAhead_)
                readAhead_ = std::make_unique<DirectoryReadAhead>(readAheadThreads_, timePacker_);
            readAhead_->start(driveHandles_[drive].rootFd, driveHandles_[drive].rootDevice,
                              std::move(dosPath), std::move(relative));
            walkDrive_ = drive;
        }
        readAhead_->expect(place, *listing);
    }
    return dosSuccess(listing);
}

DosStatus Dos::findFirst(std::string_view pathWithPattern, std::uint16_t attributeMask) {
    if (transferArea_ == nullptr) return DosStatus{dos_error::invalidFunction};
    if (auto old = searchOf(transferArea_); old != searches_.end()) endSearch(old);
    DosResult<ParsedPath> parsed = parsePath(pathWithPattern, true);
    if (parsed.carry()) return DosStatus{parsed.error};
    const std::uint8_t drive = parsed.value.drive;
    if (!driveReady(drive)) return DosStatus{dos_error::failedOnCriticalError};
    const std::vector<std::string>& components = parsed.value.components;
    // A path that names no pattern (the root itself) finds nothing.
    if (components.empty()) {
        DosResult<DirectoryRef> root = openRoot(drive);
        return DosStatus{root.carry() ? root.error : dos_error::noMoreFiles};
    }

    char pattern[11];
    toFcbForm(components.back(), pattern);
    const bool everyName = std::all_of(pattern, pattern + 11, [](char c) { return c == '?'; });
    const bool walking = everyName && (attributeMask & dos_attribute::directory) != 0;
    DosResult<DirectoryListing*> listed =
        listForSearch(drive, components, components.size() - 1, walking);
    if (listed.carry()) return DosStatus{listed.error};
    DirectoryListing& listing = *listed.value;

    std::vector<ListedEntry> matches = std::move(spareMatches_);
    matches.clear();
    const bool taken = &listing != &ownListing_;
    if (everyName && (specialAttributes & ~attributeMask) == 0) {
        // Everything matches: the listing's entries become the search's, and the listing keeps
        // the memory of the last search for the next time it is read.
        matches.swap(listing.entries);
    } else {
        for (const ListedEntry& entry : listing.entries) {
            char name[11];
            toFcbForm(entry.name.view(), name);
            if (fcbMatches(pattern, name) && attributesWanted(entry.attributes, attributeMask))
                matches.push_back(entry);
        }
    }
    if (taken)
        readAhead_->recycle(std::move(takenListing_));
    else
        releaseLargeListing(ownListing_, listingScratch_);
    if (matches.empty()) {
        spareMatches_ = std::move(matches);
        return DosStatus{dos_error::noMoreFiles};
    }
    fillTransferArea(matches[0]);
    if (matches.size() > 1)
        searches_.emplace_back(transferArea_, SearchState{std::move(matches), 1});
    else
        spareMatches_ = std::move(matches);
    return DosStatus{};
}

Dos::Searches::iterator Dos::searchOf(const std::uint8_t* area) {
    return std::find_if(searches_.begin(), searches_.end(),
                        [&](const auto& search) { return search.first == area; });
}

void Dos::endSearch(Searches::iterator search) {
    // The memory of a search stays for the next, unless it held a very large directory.
    constexpr std::size_t keptEntries = 4096;
    if (search->second.matches.capacity() <= keptEntries)
        spareMatches_ = std::move(search->second.matches);
    searches_.erase(search);
}

DosStatus Dos::findNext() {
    if (transferArea_ == nullptr) return DosStatus{dos_error::noMoreFiles};
    auto found = searchOf(transferArea_);
    if (found == searches_.end()) return DosStatus{dos_error::noMoreFiles};
    SearchState& search = found->second;
    fillTransferArea(search.matches[search.next++]);
    // The last entry has been handed out: the state goes, the next call answers 12h.
    if (search.next == search.matches.size()) endSearch(found);
    return DosStatus{};
}

} // namespace snt
