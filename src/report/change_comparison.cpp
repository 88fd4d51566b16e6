#include "report/change_comparison.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "shell/program.h"

namespace snt {

bool isExecutableName(const FileEntry& entry) {
    const std::uint8_t* name = entry.bytes.data() + file_entry::name;
    const std::uint8_t* dot = std::find(name, name + 9, '.');
    if (dot == name + 9) return false;
    for (std::size_t e = 0; e < executableExtensions.size(); e += 3)
        if (std::memcmp(dot + 1, executableExtensions.data() + e, 3) == 0) return true;
    return false;
}

namespace {

// A tracker file comes from outside: it may be damaged, cut short or no tracker file at all. The
// walk takes an entry only when it is what the program itself writes, and stops at the first
// one that is not, so that it never reads outside a table, never hands a handler a directory it
// did not find, and never reports a wrong difference from a section out of order:
// - a line is 24 bytes and CR LF; a section that ends inside a line is damaged;
// - the directory position names a record of its own side's directory table (1 to its count);
// - names and paths are text: DOS names never hold control characters, DEL or FFh;
// - entries come in FileEntry order, by name and then by directory path (equal pairs, which a
//   scan never makes, are let through as the merge has always treated them).
// The newer side is checked alike: it may be a second tracker file.
bool isText(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F || bytes[i] == 0xFF) return false;
    return true;
}

// Name, then directory path, as unsigned bytes.
int compareByPath(const FileEntry& a, const DirectoryEntry& aDirectory, const FileEntry& b,
                  const DirectoryEntry& bDirectory) {
    if (int d = std::memcmp(a.bytes.data() + file_entry::name, b.bytes.data() + file_entry::name,
                            file_entry::nameSize))
        return d;
    return std::memcmp(aDirectory.bytes.data() + directory_entry::path,
                       bDirectory.bytes.data() + directory_entry::path, directory_entry::pathSize);
}

bool isModified(const FileEntry& tracker, const FileEntry& current, bool compareAttributes) {
    if (compareAttributes && tracker.attribute() != current.attribute()) return true;
    return std::memcmp(tracker.bytes.data() + file_entry::time,
                       current.bytes.data() + file_entry::time, file_entry::stampSize) != 0;
}

enum class Take : std::uint8_t { Taken, End, ReadError, Damaged };

// The entry in hand on one side, its directory, and the entry taken before it.
struct Side {
    FileEntry entry;
    DirectoryEntry directory;
    FileEntry previous;
    DirectoryEntry previousDirectory;
    bool hasPrevious = false;
};

class Pass {
public:
    Pass(Program& program, const ChangeHandlers& handlers)
        : program_(program), tables_(program.recordTables), comparison_(program.report.comparison),
          handlers_(handlers) {}

    PassEnd run();

private:
    bool escaped() const { return program_.flags.escapePressed != 0; }
    PassEnd failed(Take take);
    PassEnd trackerUsedUp();
    PassEnd currentUsedUp(bool trackerInHand);
    Take seekFileSection();
    Take takeTracker();
    Take takeCurrent();
    // The entry's directory copied from its table, when the entry and the directory are sound.
    bool accept(Side& side, RecordTable& table);

    Program& program_;
    RecordTables& tables_;
    ChangeComparison& comparison_;
    const ChangeHandlers& handlers_;
    Side tracker_;
    Side current_;
};

PassEnd Pass::run() {
    if (comparison_.directories == nullptr || comparison_.files == nullptr)
        return PassEnd::Finished;
    if (Take seek = seekFileSection(); seek != Take::Taken) return failed(seek);
    tables_.seekRecord(*comparison_.files, 1);

    Take current = takeCurrent();
    if (current == Take::End) return currentUsedUp(false);
    if (current != Take::Taken) return failed(current);
    bool trackerInHand = false;
    for (;;) {
        if (escaped()) return PassEnd::Escaped;
        if (!trackerInHand) {
            Take read = takeTracker();
            if (read == Take::End) return trackerUsedUp();
            if (read != Take::Taken) return failed(read);
            trackerInHand = true;
        }
        int order =
            compareByPath(tracker_.entry, tracker_.directory, current_.entry, current_.directory);
        bool takeNextCurrent = false;
        if (order < 0) {
            handlers_.onMissing(tracker_.entry, tracker_.directory);
            trackerInHand = false;
        } else if (order > 0) {
            handlers_.onNew(current_.entry, current_.directory);
            takeNextCurrent = true;
        } else {
            if (isModified(tracker_.entry, current_.entry, comparison_.compareAttributes != 0))
                handlers_.onModified(tracker_.entry, current_.entry, current_.directory);
            trackerInHand = false;
            takeNextCurrent = true;
        }
        if (takeNextCurrent) {
            Take next = takeCurrent();
            if (next == Take::End) return currentUsedUp(trackerInHand);
            if (next != Take::Taken) return failed(next);
        }
    }
}

PassEnd Pass::failed(Take take) {
    if (take == Take::ReadError) {
        program_.messages.postMessage(trackerReadErrorMessage);
        return PassEnd::ReadError;
    }
    program_.messages.postMessage(damagedTrackerMessage);
    return PassEnd::Damaged;
}

// The current entry in hand and every one after it are new.
PassEnd Pass::trackerUsedUp() {
    for (;;) {
        if (escaped()) return PassEnd::Escaped;
        handlers_.onNew(current_.entry, current_.directory);
        Take next = takeCurrent();
        if (next == Take::End) return PassEnd::Finished;
        if (next != Take::Taken) return failed(next);
    }
}

// The tracker entry in hand, if it was not matched, and every one after it are missing.
PassEnd Pass::currentUsedUp(bool trackerInHand) {
    for (;;) {
        if (escaped()) return PassEnd::Escaped;
        if (!trackerInHand) {
            Take read = takeTracker();
            if (read == Take::End) return PassEnd::Finished;
            if (read != Take::Taken) return failed(read);
        }
        handlers_.onMissing(tracker_.entry, tracker_.directory);
        trackerInHand = false;
    }
}

// The two bytes before the file section are the separator; reading them leaves the file at the
// section's first line.
Take Pass::seekFileSection() {
    if (comparison_.fileSectionOffset < sectionSeparator.size()) return Take::Damaged;
    Dos& dos = program_.dos;
    DosResult<std::uint32_t> seek =
        dos.seekFile(comparison_.trackerHandle, seek_origin::start,
                     comparison_.fileSectionOffset - std::uint32_t{sectionSeparator.size()});
    if (seek.carry()) return Take::ReadError;
    std::array<std::uint8_t, 2> separator{};
    DosResult<std::uint16_t> read =
        dos.readFile(comparison_.trackerHandle, separator.data(), separator.size());
    if (read.carry()) return Take::ReadError;
    if (read.value != separator.size() || separator != sectionSeparator) return Take::Damaged;
    return Take::Taken;
}

// One read of one 26-byte line.
Take Pass::takeTracker() {
    std::array<std::uint8_t, fileLineSize> line{};
    DosResult<std::uint16_t> read =
        program_.dos.readFile(comparison_.trackerHandle, line.data(), line.size());
    if (read.carry()) return Take::ReadError;
    if (read.value == 0) return Take::End;
    if (read.value != line.size() || line[fileEntrySize] != '\r' || line[fileEntrySize + 1] != '\n')
        return Take::Damaged;
    std::copy_n(line.begin(), fileEntrySize, tracker_.entry.bytes.begin());
    return accept(tracker_, comparison_.trackerDirectories) ? Take::Taken : Take::Damaged;
}

Take Pass::takeCurrent() {
    if (!tables_.copyNextRecord(*comparison_.files, current_.entry.bytes)) return Take::End;
    return accept(current_, *comparison_.directories) ? Take::Taken : Take::Damaged;
}

bool Pass::accept(Side& side, RecordTable& table) {
    const FileEntry& entry = side.entry;
    if (!isText(entry.bytes.data() + file_entry::name, file_entry::nameSize)) return false;
    std::uint16_t position = entry.directoryPosition();
    if (position == 0 || position > table.recordCount) return false;
    if (!tables_.seekRecord(table, position)) return false;
    if (!tables_.copyNextRecord(table, side.directory.bytes)) return false;
    if (!isText(side.directory.bytes.data() + directory_entry::path, directory_entry::pathSize))
        return false;
    if (side.hasPrevious &&
        compareByPath(side.previous, side.previousDirectory, entry, side.directory) > 0)
        return false;
    side.previous = entry;
    side.previousDirectory = side.directory;
    side.hasPrevious = true;
    return true;
}

} // namespace

PassEnd compareTracker(Program& program, const ChangeHandlers& handlers) {
    return Pass(program, handlers).run();
}

} // namespace snt
