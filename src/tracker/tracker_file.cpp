#include "tracker/tracker_file.h"

#include <cstring>
#include <string>

#include "screen/message_lines.h"
#include "screen/orderly_stop.h"
#include "screen/screen_engine.h"
#include "screen/table_list.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/pending_file.h"
#include "tracker/scan_state.h"
#include "tracker/snapshot_checks.h"
#include "tracker/tracker_entry.h"
#include "tracker/tracker_lock.h"

namespace snt {

namespace {

constexpr std::uint8_t carriageReturn = 0x0D, lineFeed = 0x0A;

// A buffer of DOS memory for one read or write; DOS refusing it ends the program.
class TrackerBuffer {
public:
    TrackerBuffer(const TrackerFileContext& context, std::uint16_t paragraphs) : dos_(context.dos) {
        DosResult<std::uint16_t> segment = dos_.allocateMemory(paragraphs);
        std::uint8_t* bytes = segment.ok() ? dos_.memoryAt(segment.value) : nullptr;
        if (bytes == nullptr)
            orderlyStop(context.screen, context.dos, stop_notice::trackerBuffer, exitNormal);
        segment_ = segment.value;
        bytes_ = bytes;
    }
    ~TrackerBuffer() { dos_.freeMemory(segment_); }
    TrackerBuffer(const TrackerBuffer&) = delete;
    TrackerBuffer& operator=(const TrackerBuffer&) = delete;

    std::uint8_t* bytes() const { return bytes_; }

private:
    Dos& dos_;
    std::uint16_t segment_ = 0;
    std::uint8_t* bytes_ = nullptr;
};

// All of it, or a failure: a short write (a full disk) counts as one.
bool writeAll(Dos& dos, std::uint16_t handle, const std::uint8_t* bytes, std::size_t count) {
    DosResult<std::uint16_t> written =
        dos.writeFile(handle, bytes, static_cast<std::uint16_t>(count));
    return written.ok() && written.value == count;
}

// The records of a table, each followed by CR LF, in writes of just over 31,900 bytes.
bool writeTable(const TrackerFileContext& context, std::uint16_t handle, std::uint8_t* buffer,
                RecordTable& table) {
    RecordTables& tables = context.tables;
    tables.seekRecord(table, 1);
    const std::size_t size = table.recordSize;
    std::size_t fill = 0;
    for (std::span<std::uint8_t> record = tables.nextRecord(table); !record.empty();
         record = tables.nextRecord(table)) {
        std::memcpy(buffer + fill, record.data(), size);
        buffer[fill + size] = carriageReturn;
        buffer[fill + size + 1] = lineFeed;
        fill += size + lineEndSize;
        if (fill > writeFlushAbove) {
            if (!writeAll(context.dos, handle, buffer, fill)) return false;
            fill = 0;
        }
    }
    return fill == 0 || writeAll(context.dos, handle, buffer, fill);
}

} // namespace

bool writeTrackerTemporary(const TrackerFileContext& context, std::string_view path,
                           RecordTable& directories, RecordTable& files, PendingFile& pending) {
    Dos& dos = context.dos;
    // Refused where creating over it would be: a read-only file or a directory of the name.
    bool written = replaceableEntry(dos, path);
    if (written) written = pending.createBeside(path).ok();
    if (written) {
        TrackerBuffer buffer(context, writeBufferParagraphs);
        const std::uint16_t handle = pending.handle();
        written = writeTable(context, handle, buffer.bytes(), directories) &&
                  writeAll(dos, handle, sectionSeparator.data(), sectionSeparator.size()) &&
                  writeTable(context, handle, buffer.bytes(), files);
    }
    written = written && pending.commit();
    if (!written) {
        pending.discard();
        context.messages.postMessage(outputFileMessage);
    }
    context.tables.seekRecord(directories, 1);
    context.tables.seekRecord(files, 1);
    return written;
}

bool nameTrackerFile(MessageLines& messages, PendingFile& pending, std::string_view path) {
    // The complete file takes the name in one step, replacing an old file of the name.
    if (pending.giveName(path).ok()) return true;
    messages.postMessage(outputFileMessage);
    return false;
}

bool writeTrackerFile(const TrackerFileContext& context, std::string_view path,
                      RecordTable& directories, RecordTable& files) {
    PendingFile pending(context.dos);
    return writeTrackerTemporary(context, path, directories, files, pending) &&
           nameTrackerFile(context.messages, pending, path);
}

bool lockTrackerDirectory(MessageLines& messages, TrackerDirectoryLock& lock,
                          std::string_view path) {
    const std::string_view directory = path.substr(0, path.rfind('\\') + 1);
    switch (lock.take(directory)) {
    case TrackerLock::Taken:
        return true;
    case TrackerLock::Busy:
        messages.postMessage(trackerBusyMessage(directory));
        return false;
    case TrackerLock::Failed:
        break;
    }
    // No file can be made there: neither the lock file nor a tracker file.
    messages.postMessage(outputFileMessage);
    return false;
}

bool saveScan(const SaveScanContext& context, std::string_view path) {
    RecordTables& tables = context.tables;
    RecordTable& directories = context.scan.directoryTable;
    bool written = false;
    {
        // Held from the end of the scan until the file has its name; the list below waits for
        // the user with the directory free for another run.
        TrackerDirectoryLock lock(context.dos);
        if (lockTrackerDirectory(context.messages, lock, path))
            written = writeTrackerFile({context.dos, context.screen, context.messages, tables},
                                       path, directories, context.scan.fileTable);
    }
    // In memory only: the numbers and totals go, so that the list shows plain paths.
    tables.seekRecord(directories, 1);
    for (std::span<std::uint8_t> record = tables.nextRecord(directories); !record.empty();
         record = tables.nextRecord(directories))
        MutableDirectoryEntryView(record.data()).blankAfterPath();
    if (!context.unattended) {
        tables.seekRecord(directories, 1);
        resetListSelection(context.screen.listSelection());
        context.screen.showScreen(Screen::DirectoryList);
    }
    return written;
}

namespace {

struct SectionRead {
    TrackerRead result = TrackerRead::Read;
    std::uint32_t lines = 0;
};

// Reads lines of the table's record size and CR LF into the table. In the directory section
// the separator FF FF ends it, and a line that no scan writes there (snapshot_checks.h) is
// damage: so a section of millions of lines stops at its 65,536th. A file section ends with the
// file.
SectionRead readSection(const TrackerFileContext& context, std::uint16_t handle, RecordTable& table,
                        bool directorySection) {
    TrackerBuffer buffer(context, readBufferParagraphs);
    std::uint8_t* bytes = buffer.bytes();
    const std::size_t size = table.recordSize;
    const std::size_t lineSize = size + lineEndSize;
    DirectorySectionCheck directoryCheck;
    SectionRead read;
    std::size_t kept = 0;
    bool done = false;
    while (!done) {
        DosResult<std::uint16_t> got = context.dos.readFile(handle, bytes + kept, readChunk);
        if (got.carry()) {
            read.result = TrackerRead::Failed;
            break;
        }
        const std::size_t available = kept + got.value;
        std::size_t at = 0;
        while (!done) {
            const std::size_t left = available - at;
            if (directorySection && left >= 2 && bytes[at] == 0xFF && bytes[at + 1] == 0xFF) {
                done = true; // the separator: the section is whole
            } else if (left < lineSize) {
                break;
            } else if (bytes[at + size] != carriageReturn || bytes[at + size + 1] != lineFeed ||
                       (directorySection && !directoryCheck.take(DirectoryEntryView(bytes + at)))) {
                read.result = TrackerRead::Damaged; // not a line of this section
                done = true;
            } else {
                context.tables.appendRecord(table, {bytes + at, size});
                ++read.lines;
                at += lineSize;
            }
        }
        if (done) break;
        kept = available - at;
        if (got.value == 0) {
            // The end of the file: inside a line, or before the separator, is damage.
            if (kept > 0 || directorySection) read.result = TrackerRead::Damaged;
            break;
        }
        std::memmove(bytes, bytes + at, kept);
    }
    context.tables.seekRecord(table, 1);
    return read;
}

} // namespace

TrackerDirectories readTrackerDirectories(const TrackerFileContext& context, std::string_view path,
                                          RecordTable& table) {
    TrackerDirectories directories;
    DosResult<std::uint16_t> opened = context.dos.openFile(path, open_mode::readOnly);
    if (opened.carry()) {
        context.messages.postMessage(inputFileMessage);
        return directories;
    }
    directories.handle = opened.value;
    SectionRead read = readSection(context, opened.value, table, true);
    directories.count = read.lines;
    directories.result = read.lines == 0 ? TrackerRead::Failed : read.result;
    if (directories.result == TrackerRead::Failed)
        context.messages.postMessage(readFileMessage);
    else if (directories.result == TrackerRead::Damaged)
        context.messages.postMessage(damagedFileMessage);
    return directories;
}

TrackerRead readTrackerFiles(const TrackerFileContext& context, std::uint16_t handle,
                             std::uint32_t directoryCount, RecordTable& table) {
    TrackerRead result = TrackerRead::Failed;
    if (context.dos.seekFile(handle, seek_origin::start, fileSectionOffset(directoryCount)).ok())
        result = readSection(context, handle, table, false).result;
    if (result == TrackerRead::Failed)
        context.messages.postMessage(readFileMessage);
    else if (result == TrackerRead::Damaged)
        context.messages.postMessage(damagedFileMessage);
    return result;
}

} // namespace snt
