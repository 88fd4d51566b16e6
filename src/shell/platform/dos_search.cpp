// The directory search: find first reads the whole host directory once and find next hands the
// matching entries out, "." and ".." first, then in the order of their short names.

#include <cstring>

#include "shell/platform/dos.h"

namespace snt {

namespace {

// A name or pattern in the 11 characters of an FCB: 8 of name and 3 of extension, space-padded;
// "*" fills the rest of its part with "?".
void toFcbForm(const std::string& name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [](const std::string& part, char* to, std::size_t width) {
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

// Hidden, system and directory entries are found only when the mask asks for them; read-only
// and archive never keep an entry out.
bool attributesWanted(std::uint8_t attributes, std::uint16_t mask) {
    std::uint8_t special =
        attributes & (dos_attribute::hidden | dos_attribute::system | dos_attribute::directory);
    return (special & ~mask) == 0;
}

} // namespace

void Dos::setDiskTransferArea(std::uint8_t* area) {
    transferArea_ = area;
}

void Dos::fillTransferArea(const HostEntry& entry) {
    std::uint8_t* dta = transferArea_;
    dta[dta_offset::attribute] = entry.attributes;
    dta[dta_offset::time] = static_cast<std::uint8_t>(entry.time);
    dta[dta_offset::time + 1] = static_cast<std::uint8_t>(entry.time >> 8);
    dta[dta_offset::date] = static_cast<std::uint8_t>(entry.date);
    dta[dta_offset::date + 1] = static_cast<std::uint8_t>(entry.date >> 8);
    for (int i = 0; i < 4; ++i)
        dta[dta_offset::size + i] = static_cast<std::uint8_t>(entry.size >> (8 * i));
    std::memset(dta + dta_offset::name, 0, 13);
    std::memcpy(dta + dta_offset::name, entry.shortName.data(),
                std::min<std::size_t>(entry.shortName.size(), 12));
}

DosStatus Dos::findFirst(std::string_view pathWithPattern, std::uint16_t attributeMask) {
    if (transferArea_ == nullptr) return DosStatus{dos_error::invalidFunction};
    searches_.erase(transferArea_);
    DosResult<Resolved> resolved = resolve(pathWithPattern, true);
    if (resolved.carry()) return DosStatus{resolved.error};
    const Resolved& target = resolved.value;
    // A path that names no pattern (the root itself) finds nothing.
    if (target.name.empty()) return DosStatus{dos_error::noMoreFiles};

    std::uint64_t device = rootDevice(target.drive);
    HostListing listing;
    int fault = withDeviceRetry(target.drive, false, [&] {
        listing = listHostDirectory(target.parentHost, ListingDetail::Metadata, device);
        return listing.error;
    });
    if (fault != 0) return DosStatus{errorFor(fault, false)};

    char pattern[11];
    toFcbForm(target.name, pattern);
    SearchState search;
    auto consider = [&](HostEntry&& entry) {
        char name[11];
        toFcbForm(entry.shortName, name);
        if (fcbMatches(pattern, name) && attributesWanted(entry.attributes, attributeMask))
            search.matches.push_back(std::move(entry));
    };
    // Every directory but a root holds "." and "..", listed first as DOS has them.
    if (target.parentHost != drive(target.drive).hostRoot && listing.haveDots) {
        for (HostEntry* dots : {&listing.self, &listing.parent}) {
            HostEntry entry = *dots;
            entry.shortName = dots == &listing.self ? "." : "..";
            entry.directory = true;
            entry.attributes = dos_attribute::directory;
            consider(std::move(entry));
        }
    }
    for (HostEntry& entry : listing.entries)
        consider(std::move(entry));

    if (search.matches.empty()) return DosStatus{dos_error::noMoreFiles};
    fillTransferArea(search.matches[0]);
    search.next = 1;
    if (search.matches.size() > 1) searches_.emplace(transferArea_, std::move(search));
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
