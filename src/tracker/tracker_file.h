#pragma once
// Tracker files: the directory table and the file table of one scan written one after the other
// as fixed-length lines (layout in tracker_entry.h), and read back into tables.
//
// A file is written under a temporary name beside its own (NAME.$$$) and takes its name only once
// every byte is written, on the disk and closed, so a failed write (a full disk, a short write, a
// failed close) never leaves a file that looks whole: the partial file is deleted. An existing
// file of the name stays whole until the new one replaces it, in one step. A writer holds the
// tracker directory's lock (tracker_lock.h) from before its scan until the file has its name: the
// temporary name is then its own.
//
// Reading stops at the last whole line. A file that ends inside a line, whose directory section
// never reaches its FF FF separator or holds a line no scan writes there (a path of another form,
// one out of order or repeated, a 65,536th line), or whose line is not ended by CR LF, is reported
// as damaged: the sound lines before the damage are in the table, nothing after it.

#include <cstdint>
#include <string_view>

#include "tracker/tracker_entry.h"

namespace snt {

class Dos;
class MessageLines;
class PendingFile;
class RecordTable;
class RecordTables;
class ScreenEngine;
class TrackerDirectoryLock;
struct ScanState;

inline constexpr std::string_view outputFileMessage = " Error: Dos Could not Open Output File.";
inline constexpr std::string_view inputFileMessage = " Error: Dos Could not Open Input File.";
inline constexpr std::string_view readFileMessage = " Error: Dos Could not Read File.";
inline constexpr std::string_view damagedFileMessage =
    " Error: Tracker File damaged; read only up to its last whole line.";

// The buffers, in paragraphs of 16 bytes, and their fill rules.
inline constexpr std::uint16_t writeBufferParagraphs = 2000; // 32,000 bytes
inline constexpr std::size_t writeFlushAbove = 31900;
inline constexpr std::uint16_t readBufferParagraphs = 1000; // 16,000 bytes
inline constexpr std::uint16_t readChunk = 15800;

// What writing and reading tracker files touches: DOS, the message line for what failed, the
// record tables, and the screen for the notice of a buffer DOS refuses.
struct TrackerFileContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
};

// What saving a scan touches besides: the scan's tables, and whether the scan is unattended.
struct SaveScanContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    ScanState& scan;
    bool unattended = false; // the list of the directories scanned is not shown
};

// Writes the directory table, the separator FF FF and the file table to `path` (a DOS path):
// writeTrackerTemporary, then nameTrackerFile. False when it could not be written in full; the
// message for the output file then waits for the message line and no file of the name is left
// but the one there before. Both tables' cursors end on their first records. The buffer refused
// by DOS is an orderly stop (notice 00081).
bool writeTrackerFile(const TrackerFileContext& context, std::string_view path,
                      RecordTable& directories, RecordTable& files);
// The two steps of writeTrackerFile, for a writer that does something between them. The first
// writes the tables under the temporary name beside `path` and puts them on the disk; the second
// gives the file its name. Each leaves the output file's message and deletes the temporary file
// when it fails.
bool writeTrackerTemporary(const TrackerFileContext& context, std::string_view path,
                           RecordTable& directories, RecordTable& files, PendingFile& pending);
bool nameTrackerFile(MessageLines& messages, PendingFile& pending, std::string_view path);

// Takes the lock of the directory of the tracker file `path` (tracker_lock.h); false when another
// run holds it (its message waits) or it cannot be taken (the output file's message waits).
bool lockTrackerDirectory(MessageLines& messages, TrackerDirectoryLock& lock,
                          std::string_view path);

// The write-and-show step of the interactive writers: under the tracker directory's lock, writes
// the scan's tables to `path`; blanks bytes 60-78 of every directory entry in memory (the numbers
// and totals, so that the entries read as plain text), and, unless the scan is unattended, shows
// the list of the directories just scanned (screen 00305), also when the write failed or another
// run was writing there. True when the file was written.
bool saveScan(const SaveScanContext& context, std::string_view path);

enum class TrackerRead : std::uint8_t {
    Read,    // the section read whole
    Damaged, // read up to the last whole line before the damage; the message waits
    Failed,  // not opened, not read, or no directory entry in it; the message waits
};

struct TrackerDirectories {
    TrackerRead result = TrackerRead::Failed;
    // The open file, for the caller to close; none (0) when the file could not be opened.
    std::uint16_t handle = 0;
    // Directory entries read: the file section starts at count x 82 + 2.
    std::uint32_t count = 0;
};

// Opens the tracker file read only and reads its directory section into `table` (created,
// empty). The file stays open for the caller also when the result is not Read. A damaged
// directory section (no separator) means there is no file section to read.
TrackerDirectories readTrackerDirectories(const TrackerFileContext& context, std::string_view path,
                                          RecordTable& table);

// Reads the file section of the open tracker file, which starts after `directoryCount`
// directory lines, into `table` (created, empty), up to the end of the file.
TrackerRead readTrackerFiles(const TrackerFileContext& context, std::uint16_t handle,
                             std::uint32_t directoryCount, RecordTable& table);

// Where the file section of a tracker file of `directoryCount` directory lines starts.
inline std::uint32_t fileSectionOffset(std::uint32_t directoryCount) {
    return directoryCount * std::uint32_t{directoryLineSize} +
           std::uint32_t{sectionSeparator.size()};
}

} // namespace snt
