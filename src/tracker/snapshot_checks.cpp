/*
 * Decides whether directory and file records are well formed and in strictly ascending order, one
 * record at a time. DirectorySectionCheck judges directory entries by the shape of their path
 * field, while FileEntryCheck resolves the directory number of a file entry through a
 * DirectoryLookup. Both compare with the last record they accepted, so records must come in table
 * order, and a refused one leaves that state as it was. isSoundFileTable runs the file check over
 * a whole table.
 */
#include "tracker/snapshot_checks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "shell/platform/short_name.h"
#include "tracker/directory_key.h"
#include "tracker/drive_scan.h"
#include "tracker/record_table.h"

namespace snt {

namespace {

bool areNameCharacters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isShortNameCharacter);
}

// NAME or NAME.EXT with 1-8 and 1-3 name characters. A name `cut` short may stop anywhere:
// it may lack its last characters, its extension, or all of it.
bool isDosName(std::string_view name, bool cut) {
    // Without a dot the base is the whole name. "README.T" passes either way, "README." only when
    // cut.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.size() > 8 || !areNameCharacters(base)) return false;
    if (dot == std::string_view::npos) return cut || !base.empty();
    const std::string_view extension = name.substr(dot + 1);
    return !base.empty() && extension.size() <= 3 && (cut || !extension.empty()) &&
           areNameCharacters(extension);
}

// A drive letter, ":\" and names each followed by "\"; a path `cut` short may end inside a name.
bool isDosPath(std::string_view path, bool cut) {
    if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path.substr(1, 2) != ":\\")
        return false;
    for (std::string_view rest = path.substr(3); !rest.empty();) {
        const std::size_t slash = rest.find('\\');
        // Only the last piece of a cut path may lack its backslash. "C:\" alone leaves nothing to
        // loop over and passes.
        if (slash == std::string_view::npos) return cut && isDosName(rest, true);
        if (!isDosName(rest.substr(0, slash), false)) return false;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

bool isKeyDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool isScannedPath(const std::uint8_t* field) {
    const std::string_view path(reinterpret_cast<const char*>(field), directory_entry::pathSize);
    if (path[directoryKeyPrefixLength] == directoryKeyMarker) {
        const std::string_view digits =
            path.substr(directoryKeyPrefixLength + 1, directoryKeyHashDigits);
        return isDosPath(path.substr(0, directoryKeyPrefixLength), true) &&
               std::all_of(digits.begin(), digits.end(), isKeyDigit) && path.back() == '\\';
    }
    // Without a key the path ends at its first space and only spaces may follow; a path that fills
    // the field ends at the field size.
    const std::size_t end = std::min(path.find(' '), path.size());
    return path.find_first_not_of(' ', end) == std::string_view::npos &&
           isDosPath(path.substr(0, end), false);
}

bool isText(std::string_view characters) {
    bool text = true;
    for (const char c : characters) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Refuses control bytes, 0x7F and 0xFF, but lets 0x80 to 0xFE through.
        text &= byte >= 0x20 && (byte & 0x7F) != 0x7F;
    }
    return text;
}

int compareByPath(FileEntryView a, DirectoryEntryView aDirectory, FileEntryView b,
                  DirectoryEntryView bDirectory) {
    if (int d = std::memcmp(a.name().data(), b.name().data(), file_entry::nameSize)) return d;
    if (aDirectory.bytes() == bDirectory.bytes()) return 0;
    return std::memcmp(aDirectory.path().data(), bDirectory.path().data(),
                       directory_entry::pathSize);
}

bool DirectorySectionCheck::take(DirectoryEntryView entry) {
    const std::span<const std::uint8_t, directory_entry::pathSize> path = entry.pathField();
    // A repeated path compares as 0 and is refused like one out of order.
    const bool fits = count_ < directoryLimit && isScannedPath(path.data()) &&
                      (count_ == 0 || std::memcmp(previous_.data(), path.data(), path.size()) < 0);
    if (fits) {
        std::memcpy(previous_.data(), path.data(), path.size());
        ++count_;
    }
    return fits;
}

// Positions count from 1 and have 16 bits, so slot 0 stays unused: 3 records make 4 slots, 70,000
// make 65,536.
DirectoryLookup::DirectoryLookup(const RecordTable& table)
    : table_(table), records_(std::min<std::uint32_t>(table.recordCount, 0xFFFF) + 1u) {}

DirectoryEntryView DirectoryLookup::find(std::uint16_t position) {
    if (position == 0 || position >= records_.size()) return {};
    // A slot is null until first asked for, then holds the record or the address of unsound_, so a
    // path is tested only once. The pointers lead into the table's blocks, which must stay
    // allocated and unsorted while the lookup is in use.
    const std::uint8_t*& known = records_[position];
    if (known == nullptr) {
        const std::uint8_t* record = table_.recordAt(position - 1u);
        known = record != nullptr && isText(DirectoryEntryView(record).path()) ? record : &unsound_;
    }
    return known == &unsound_ ? DirectoryEntryView{} : DirectoryEntryView(known);
}

DirectoryEntryView FileEntryCheck::take(FileEntryView entry) {
    if (!isText(entry.name())) return {};
    const DirectoryEntryView directory = lookup_.find(entry.directoryPosition());
    if (!directory) return {};
    // Equal names must ascend by directory path, whatever their position numbers; the same name
    // twice in one directory gives 0 and is refused.
    if (previousDirectory_ &&
        compareByPath(previous_.view(), previousDirectory_, entry, directory) >= 0)
        return {};
    previous_ = entry.copy();
    previousDirectory_ = directory;
    return directory;
}

// An empty file table passes. Directories that no file refers to are not looked at.
bool isSoundFileTable(const RecordTable& directories, const RecordTable& files) {
    FileEntryCheck check(directories);
    for (std::uint32_t index = 0; index < files.recordCount; ++index)
        if (!check.take(FileEntryView(files.recordAt(index)))) return false;
    return true;
}

} // namespace snt
