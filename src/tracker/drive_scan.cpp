#include "tracker/drive_scan.h"

#include <algorithm>
#include <cstring>

#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "shell/platform/ascii.h"
#include "tracker/directory_key.h"
#include "tracker/record_radix_sort.h"
#include "tracker/scan_state.h"
#include "tracker/stop_signal.h"

namespace snt {

namespace {

constexpr std::uint8_t everyEntry = 0x7F; // the search mask: directories and labels too
constexpr std::uint8_t separatorDuringScan = 0x01;

// The directory of the table by its 1-based number, in place.
MutableDirectoryEntryView directoryAt(const RecordTable& table, std::uint32_t number) {
    const TableCursor place = *table.cursorAtRecord(number);
    return MutableDirectoryEntryView(table.blocks()[place.block].bytes + place.offset);
}

// Calls `visit` with a view of every record of the table in order, in place.
template <class View, class Visit> void forEachEntry(const RecordTable& table, Visit visit) {
    std::uint32_t left = table.recordCount;
    const std::uint32_t perBlock = table.recordsPerBlock();
    for (const RecordBlock& block : table.blocks()) {
        const std::uint32_t inBlock = std::min(left, perBlock);
        std::uint8_t* record = block.bytes + firstRecordOffset;
        for (std::uint32_t i = 0; i < inBlock; ++i, record += table.recordSize)
            visit(View(record));
        left -= inBlock;
    }
}

// The hashes of the directory keys met in a scan, by open addressing: at most 16 bytes a key,
// a third of what a set of nodes takes. Slot 0 stands for empty, so the hash 0 is kept apart.
class KeyHashes {
public:
    bool contains(std::uint64_t hash) const {
        if (hash == 0) return zero_;
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask)
            if (slots_[at] == hash) return true;
        return false;
    }
    void insert(std::uint64_t hash) {
        if (hash == 0) {
            zero_ = true;
            return;
        }
        if (contains(hash)) return;
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(hash);
        ++count_;
    }

private:
    void place(std::uint64_t hash) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = hash;
    }
    void grow() {
        const std::vector<std::uint64_t> previous = std::move(slots_);
        slots_.assign(std::max<std::size_t>(1024, previous.size() * 2), 0);
        for (std::uint64_t hash : previous)
            if (hash != 0) place(hash);
    }

    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
    bool zero_ = false;
};

class DriveScan {
public:
    explicit DriveScan(const ScanContext& context)
        : context_(context), scan_(context.scan), tables_(context.tables), dos_(context.dos),
          screen_(context.screen), stop_(context.stop), quiet_(context.quiet) {}

    ScanResult run() {
        scan_.longDirectories.clear();
        scan_.longDirectoryCount = 0;
        scan_.unreadableDirectories = 0;
        scan_.firstUnreadable.clear();
        scan_.deepPaths.clear();
        tables_.createTable(scan_.directoryTable);
        tables_.createTable(scan_.fileTable);
        const std::uint8_t currentDrive = dos_.currentDrive();
        dos_.setDiskTransferArea(scan_.findData.data());
        const std::string_view include = context_.includeDrives;
        const std::string_view exclude = context_.excludeDrives;
        for (std::uint8_t drive = 0; drive < 26 && !stopped() && !tooMany_; ++drive)
            if (driveChosen(dos_, drive, include, exclude)) scanDrive(drive);
        dos_.setDiskTransferArea(nullptr);
        if (!quiet_) {
            screen_.showScreen(Screen::ScanProgress, {.takeDownDisplayOnly = true});
        }
        dos_.selectDrive(currentDrive);
        if (tooMany_) {
            context_.messages.postMessage(tooManyDirectoriesMessage);
            return ScanResult::TooManyDirectories;
        }
        return stopped() ? ScanResult::Stopped : ScanResult::Completed;
    }

private:
    bool stopped() const { return stop_.seen(); }

    // Escape waiting in the keyboard, which stays there: the stop signal looks at the start of
    // each listing and at every entry, as often as its interval lets it.
    bool escapeCheck(bool listingStarts) {
        return listingStarts ? stop_.checkAtStart() : stop_.check();
    }

    // The count grows for every directory about to be listed; the window shows the search
    // path's first 31 characters and the count. The window is redrawn in place each time; the
    // terminal is sent at most 60 frames a second whatever the program draws.
    void countAndShow(std::string_view searchPath) {
        ++directoryCount_;
        std::uint8_t* path = scan_.progressPath.data();
        std::memset(path, ' ', 31);
        std::memcpy(path, searchPath.data(), std::min<std::size_t>(searchPath.size(), 31));
        writeLe16(scan_.directoryCount.data(), directoryCount_);
        if (!quiet_) screen_.showScreen(Screen::ScanProgress);
    }

    void scanDrive(std::uint8_t drive) {
        if (escapeCheck(true)) return;
        const char letter = static_cast<char>('A' + drive);
        const std::string root = std::string(1, letter) + ":\\";
        // The search that asks whether the drive answers is the root's own listing: a second
        // find-first of the root would read the whole directory again.
        const DosStatus probe = dos_.findFirst(root + "*.*", everyEntry);
        if (probe.carry() && probe.error != dos_error::noMoreFiles) return;
        dos_.selectDrive(drive);
        countAndShow(root + "*.*");
        if (!roomForDirectory()) return;
        DirectoryEntry rootEntry = DirectoryEntry::blank();
        const std::span<std::uint8_t, directory_entry::pathSize> rootPath =
            rootEntry.view().pathField();
        rootPath[0] = static_cast<std::uint8_t>(letter);
        rootPath[1] = ':';
        rootPath[2] = separatorDuringScan;
        tables_.appendRecord(scan_.directoryTable, rootEntry.bytes);
        const std::uint32_t rootNumber = scan_.directoryTable.recordCount;
        listDirectory(root, &probe);
        walk(static_cast<std::uint8_t>(letter), rootNumber);
    }

    // The directory table is the queue: every entry of the drive after its root is listed in
    // table order, and the subdirectories found join the end. Entries of other drives would be
    // passed over by their letter; all of them stand before this drive's root.
    void walk(std::uint8_t letter, std::uint32_t rootNumber) {
        RecordTable& directories = scan_.directoryTable;
        for (std::uint32_t number = rootNumber + 1; number <= directories.recordCount && !tooMany_;
             ++number) {
            const MutableDirectoryEntryView entry = directoryAt(directories, number);
            const std::string_view field = entry.path();
            if (field[0] != letter || field[3] == ' ') continue; // another drive, or a root
            const std::string path = realPathOf(number, entry);
            countAndShow(path + "*.*");
            listDirectory(path);
            entry.setTotal(total_);
        }
    }

    // The path by which a directory of the table is listed: its path field with the separators
    // back, or the real path kept beside the table for a key, which is not needed after this.
    std::string realPathOf(std::uint32_t number, DirectoryEntryView entry) {
        std::deque<LongDirectory>& longOnes = scan_.longDirectories;
        while (!longOnes.empty() && longOnes.front().recordNumber < number)
            longOnes.pop_front();
        if (!longOnes.empty() && longOnes.front().recordNumber == number) {
            std::string path = std::move(longOnes.front().realPath);
            longOnes.pop_front();
            return path;
        }
        std::string path(entry.path());
        path.resize(std::min(path.find(' '), path.size())); // a path may fill the field
        std::replace(path.begin(), path.end(), static_cast<char>(separatorDuringScan), '\\');
        return path;
    }

    // Lists one directory (its path ends with "\"): every entry found is handled and its size
    // counted into the total. A listing that fails leaves the directory without entries.
    // `started`: the find-first of this very search, made just before.
    void listDirectory(const std::string& path, const DosStatus* started = nullptr) {
        ++directoryNumber_;
        total_ = 0;
        if (escapeCheck(true)) return;
        const DosStatus found =
            started != nullptr ? *started : dos_.findFirst(path + "*.*", everyEntry);
        if (found.carry()) {
            if (found.error != dos_error::noMoreFiles) unreadable(path);
            return;
        }
        do {
            total_ += readLe32(scan_.findData.data() + dta_offset::size);
            handleEntry(path);
            if (tooMany_ || escapeCheck(false)) return;
        } while (dos_.findNext().ok());
    }

    void unreadable(const std::string& path) {
        ++scan_.unreadableDirectories;
        if (scan_.firstUnreadable.size() < ScanState::unreadableNamed)
            scan_.firstUnreadable.push_back(path);
    }

    void handleEntry(const std::string& parent) {
        const std::uint8_t* found = scan_.findData.data();
        const std::uint8_t attribute = found[dta_offset::attribute];
        const char* name = reinterpret_cast<const char*>(found + dta_offset::name);
        const std::size_t nameLength = strnlen(name, 12);
        if (attribute & dos_attribute::directory) {
            if (name[0] != '.') appendDirectory(parent, std::string_view(name, nameLength));
        } else if (!(attribute & dos_attribute::volumeLabel)) {
            FileEntry entry = FileEntry::blank();
            const MutableFileEntryView file = entry.view();
            std::memcpy(file.nameField().data(), name, nameLength); // at most 12, by strnlen
            file.setDirectoryPosition(directoryNumber_);
            file.setAttribute(attribute);
            file.setTime(readLe16(found + dta_offset::time));
            file.setDate(readLe16(found + dta_offset::date));
            file.setSize(readLe32(found + dta_offset::size));
            tables_.appendRecord(scan_.fileTable, entry.bytes);
        }
    }

    bool roomForDirectory() {
        if (scan_.directoryTable.recordCount >= directoryLimit) tooMany_ = true;
        return !tooMany_;
    }

    // A subdirectory's entry: its path in upper case, the separators as 01h while the scan runs
    // and a real "\" at the end; a path too long for the field is stored as its key.
    void appendDirectory(const std::string& parent, std::string_view name) {
        if (!roomForDirectory()) return;
        std::string path = parent;
        for (char c : name)
            path.push_back(toUpperAscii(c));
        path.push_back('\\');
        std::string field = path;
        if (path.size() > directory_entry::pathSize) {
            const std::uint8_t salt = unusedSalt(path);
            field = directoryKey(path, salt);
            scan_.longDirectories.push_back(
                LongDirectory{scan_.directoryTable.recordCount + 1, salt, path});
            ++scan_.longDirectoryCount;
            if (scan_.keepDeepPaths) scan_.deepPaths.emplace(field, path);
        }
        tables_.appendRecord(scan_.directoryTable, pathField(field).bytes);
    }

    // A path or key as the path field holds it while the scan runs.
    static DirectoryEntry pathField(const std::string& path) {
        DirectoryEntry entry = DirectoryEntry::blank();
        const std::span<std::uint8_t, directory_entry::pathSize> field = entry.view().pathField();
        for (std::size_t i = 0; i < path.size(); ++i)
            field[i] = path[i] == '\\' && i + 1 < path.size() ? separatorDuringScan
                                                              : static_cast<std::uint8_t>(path[i]);
        return entry;
    }

    // The first salt whose key no directory of this scan has yet. The keys met are remembered by
    // a hash of their own; only when that hash was met before are the path fields of the table
    // compared with the key (the real paths of the directories listed are no longer kept).
    std::uint8_t unusedSalt(const std::string& path) {
        for (std::uint8_t salt = 0;; ++salt) {
            const std::string key = directoryKey(path, salt);
            const std::uint64_t keyHash = directoryPathHash(key, 0);
            bool taken = false;
            if (keyHashes_.contains(keyHash)) {
                const DirectoryEntry field = pathField(key);
                forEachEntry<DirectoryEntryView>(scan_.directoryTable,
                                                 [&](DirectoryEntryView entry) {
                                                     taken = taken || entry.path() == field.path();
                                                 });
            }
            if (!taken || salt == 255) {
                keyHashes_.insert(keyHash);
                return salt;
            }
        }
    }

    const ScanContext& context_;
    ScanState& scan_;
    RecordTables& tables_;
    Dos& dos_;
    ScreenEngine& screen_;
    StopSignal& stop_;
    const bool quiet_;
    // The number the next listing gives its files is one more; the first listing gives 2.
    std::uint16_t directoryNumber_ = 1;
    std::uint16_t directoryCount_ = 0;
    std::uint32_t total_ = 0;
    bool tooMany_ = false;
    KeyHashes keyHashes_;
};

} // namespace

bool driveChosen(Dos& dos, std::uint8_t drive, std::string_view includeDrives,
                 std::string_view excludeDrives) {
    const char letter = static_cast<char>('A' + drive);
    const bool included = includeDrives.find(letter) != std::string_view::npos;
    if (drive < 2) return included; // the floppy drives only when asked for
    if (excludeDrives.find(letter) != std::string_view::npos) return false;
    if (included) return true;
    DosResult<std::uint8_t> removable = dos.isRemovable(static_cast<std::uint8_t>(drive + 1));
    return removable.ok() && removable.value == 1;
}

ScanResult scanDrives(const ScanContext& context) {
    return DriveScan(context).run();
}

void finishScan(ScanState& scan, ScreenEngine& screen, bool quiet) {
    if (!quiet) {
        screen.showScreen(Screen::SortingNotice, {.noWait = true});
    }
    // The k-th entry was the k-th directory listed, whose files took the number k + 1. Numbers
    // are 16-bit: for 65,535 directories the last is 0, which no other entry has.
    std::uint16_t number = 2;
    forEachEntry<MutableDirectoryEntryView>(
        scan.directoryTable, [&](MutableDirectoryEntryView entry) {
            entry.setNumber(number++);
            std::ranges::replace(entry.pathField(), separatorDuringScan, std::uint8_t{'\\'});
        });
    radixSortTable(scan.directoryTable, directoryEntryKeyOrder);
    // The numbers are dense, so a file's directory is found by looking its number up.
    std::vector<std::uint16_t> positionOf(65536, 0);
    std::uint16_t position = 1;
    forEachEntry<DirectoryEntryView>(scan.directoryTable, [&](DirectoryEntryView entry) {
        positionOf[entry.number()] = position++;
    });
    forEachEntry<MutableFileEntryView>(scan.fileTable, [&](MutableFileEntryView entry) {
        entry.setDirectoryPosition(positionOf[entry.directoryPosition()]);
    });
    radixSortTable(scan.fileTable, fileEntryKeyOrder);
    if (!quiet) screen.showScreen(Screen::SortingNotice); // takes it down
}

std::string unreadableDirectoriesMessage(std::uint32_t count) {
    return " Warning: " + std::to_string(count) +
           (count == 1 ? " directory could not be read; its files are not recorded."
                       : " directories could not be read; their files are not recorded.");
}

} // namespace snt
