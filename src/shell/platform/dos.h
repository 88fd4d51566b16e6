#pragma once
// MS-DOS, as the program sees it, played on the host: drives mapped to host directories, 8.3 names,
// handles, the directory search through the disk transfer area, the clock, memory blocks, child
// programs and the critical-error vector. Every call reports failure by a DOS error code, which
// stands for the carry flag.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/platform/directory_memo.h"
#include "shell/platform/directory_read_ahead.h"
#include "shell/platform/dos_clock.h"
#include "shell/platform/dos_result.h"
#include "shell/platform/host_directory.h"
#include "shell/platform/machine_settings.h"

namespace snt {

// The disk transfer area of a directory search: 21 bytes of search state, then what was found.
inline constexpr std::size_t diskTransferAreaSize = 43;
namespace dta_offset {
inline constexpr std::size_t attribute = 0x15;
inline constexpr std::size_t time = 0x16;
inline constexpr std::size_t date = 0x18;
inline constexpr std::size_t size = 0x1A;
inline constexpr std::size_t name = 0x1E; // 13 bytes, zero-terminated
} // namespace dta_offset

namespace critical_code {
inline constexpr std::uint8_t writeProtected = 0x00;
inline constexpr std::uint8_t notReady = 0x02;
inline constexpr std::uint8_t noPaper = 0x09;
inline constexpr std::uint8_t writeFault = 0x0A;
inline constexpr std::uint8_t readFault = 0x0B;
inline constexpr std::uint8_t generalFailure = 0x0C;
} // namespace critical_code

// What DOS hands the interrupt 24h handler, and what it answers.
struct CriticalError {
    std::uint8_t drive = 0; // 0 = A:, for disk errors
    std::uint8_t code = 0;  // low byte of DI
    bool diskError = true;  // false for a character device such as a printer
};
enum class CriticalAnswer : std::uint8_t { Retry = 1, Fail = 3 };
using CriticalErrorHandler = std::function<CriticalAnswer(const CriticalError&)>;

// Open modes of function 3Dh (access bits of AL).
namespace open_mode {
inline constexpr std::uint8_t readOnly = 0;
inline constexpr std::uint8_t writeOnly = 1;
inline constexpr std::uint8_t readWrite = 2;
} // namespace open_mode

namespace seek_origin {
inline constexpr std::uint8_t start = 0;
inline constexpr std::uint8_t current = 1;
inline constexpr std::uint8_t end = 2;
} // namespace seek_origin

// What function 5Ah gives back: the handle and the full path of the file it made.
struct TemporaryFile {
    std::uint16_t handle = 0;
    std::string path;
};

// A host entry behind a DOS name, for a message that says what is in the way of a file.
enum class HostEntryKind : std::uint8_t {
    File,
    Directory,
    LinkToFile,
    LinkToDirectory,
    DanglingLink, // a link that leads nowhere
    Other,        // a FIFO, a socket, a device
};
struct HostEntry {
    std::string hostName;
    HostEntryKind kind = HostEntryKind::File;
    bool readOnly = false; // of a file, or of the file a link leads to
};

// The host calls that put a file's bytes on the disk and give it its name, for tests of their
// order.
enum class HostCall : std::uint8_t { Write, FileSync, Close, Rename, DirectorySync, Delete };
struct HostCallTrace {
    HostCall call = HostCall::Write;
    std::string name;    // the file's host name (of the renamed file, for a directory sync)
    std::string newName; // for a rename
};

class Dos {
public:
    // The settings must be valid (readMachineSettings gave no error).
    explicit Dos(MachineSettings settings);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // --- the process context ------------------------------------------------------------------
    // The command tail: the program's arguments joined by single spaces, at most 127 characters.
    void setCommandTail(const std::vector<std::string>& arguments);
    const std::string& commandTail() const { return commandTail_; }
    // NAME=value\0 ... \0\0, then the word 0001h and the program's DOS path, zero-terminated.
    // PATH holds the DOS PATH.
    const std::vector<std::uint8_t>& environmentBlock() const { return environmentBlock_; }
    const std::string& dosPathVariable() const { return dosPath_; }

    // --- files --------------------------------------------------------------------------------
    DosResult<std::uint16_t> createFile(std::string_view path);                  // 3Ch, CX = 0
    DosResult<std::uint16_t> openFile(std::string_view path, std::uint8_t mode); // 3Dh
    DosStatus closeFile(std::uint16_t handle);                                   // 3Eh
    DosResult<std::uint16_t> readFile(std::uint16_t handle, std::uint8_t* buffer,
                                      std::uint16_t count); // 3Fh: 0 at end of file
    // 40h: fewer bytes than asked when the disk is full; a count of 0 cuts the file here.
    DosResult<std::uint16_t> writeFile(std::uint16_t handle, const std::uint8_t* buffer,
                                       std::uint16_t count);
    DosStatus deleteFile(std::string_view path); // 41h
    // 56h: gives a file a new name, in its directory or another one of the same drive. Unlike
    // DOS, which refuses a new name that exists (05h), a file of the new name is replaced in one
    // step on the host, so that a file put in the place of another is never missing, not even
    // for a moment. A read-only file or a directory of the new name is not replaced (05h). The
    // directory is synced after the rename, so that the new name is on the disk when it returns.
    DosStatus renameFile(std::string_view from, std::string_view to);
    // 42h: the new position from the start. For origins 1 and 2 the offset is signed.
    DosResult<std::uint32_t> seekFile(std::uint16_t handle, std::uint8_t origin,
                                      std::uint32_t offset);
    // 5Ah: creates a file under a new name in `directory` (a path ending with "\", or a drive
    // "C:"): eight letters A-Z, no extension, as DOSBox makes them; a name that a file, a link or
    // any other host entry holds, in any case, is never taken. The path of the file made.
    DosResult<TemporaryFile> createTemporaryFile(std::string_view directory);
    // 5Bh: creates a file that is not there yet: a name held already, by a file DOS lists or by
    // any other host entry under it, is 50h. Nothing that is there is ever opened or emptied.
    DosResult<std::uint16_t> createNewFile(std::string_view path);
    // 5Ch, AL = 0 and AL = 1: locks or unlocks a region of the file against every other open of
    // it, by this program or another (21h while another holds it). A lock goes with the handle's
    // close and with the program's end, however it ends. A file deleted since it was opened can
    // be locked no more: 02h.
    DosStatus lockFileRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
    DosStatus unlockFileRegion(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
    // 68h: the file's data and its directory entry (size, date) reach the disk, as a close would
    // leave them, and the handle stays open.
    DosStatus commitFile(std::uint16_t handle);
    // Not a DOS call: the file is deleted if the program ends (4Ch, a host stop, a signal that
    // ends it) while it still has this name, for a file written under a temporary name. Renaming
    // or deleting it through DOS lets it go.
    DosStatus markTemporary(std::string_view path);
    // Lets go of the mark: the file stays when the program ends.
    void unmarkTemporary(std::string_view path);

    // --- directory search ---------------------------------------------------------------------
    void setDiskTransferArea(std::uint8_t* area); // 1Ah: diskTransferAreaSize bytes
    DosStatus findFirst(std::string_view pathWithPattern, std::uint16_t attributeMask); // 4Eh
    DosStatus findNext();                                                               // 4Fh

    // --- drives and directories ---------------------------------------------------------------
    std::uint8_t currentDrive() const { return currentDrive_; } // 19h: 0 = A:
    std::uint8_t selectDrive(std::uint8_t drive);               // 0Eh: returns the drive count
    // 4408h: 0 removable, 1 fixed; fails for a drive that is not there and for network drives.
    DosResult<std::uint8_t> isRemovable(std::uint8_t driveNumber); // BL: 0 = current, 1 = A:
    // 47h: the current directory without drive and leading backslash. DL: 0 = current, 1 = A:
    DosResult<std::string> currentDirectory(std::uint8_t driveNumber) const;
    DosStatus makeDirectory(std::string_view path); // 39h

    // --- clock --------------------------------------------------------------------------------
    DosDate getDate() const { return clock_.date(); } // 2Ah
    DosTime getTime() const { return clock_.time(); } // 2Ch
    const EmulatedClock& clock() const { return clock_; }

    // --- memory -------------------------------------------------------------------------------
    DosResult<std::uint16_t> allocateMemory(std::uint16_t paragraphs); // 48h: the segment
    DosStatus freeMemory(std::uint16_t segment);                       // 49h
    // The bytes of an allocated block (paragraphs x 16), or nullptr.
    std::uint8_t* memoryAt(std::uint16_t segment);

    // --- programs -----------------------------------------------------------------------------
    // 4Bh, AL = 0: runs the program at the DOS path with the command tail and environment block.
    DosStatus execute(std::string_view programPath, std::string_view commandTail,
                      const std::vector<std::uint8_t>& environment);
    std::uint8_t childExitCode() const { return childExitCode_; } // 4Dh, AL

    // --- other --------------------------------------------------------------------------------
    // 33h, AL = 01h: break checking on or off; the state before. While it is off, Ctrl+C and the
    // other signals that would end the program (a kill, a hang-up) wait, and end it once it is on
    // again: for the steps that must not be cut apart (a file and its mark, a rename).
    bool setBreakChecking(bool on);
    void setCriticalErrorHandler(CriticalErrorHandler handler); // 25h for interrupt 24h
    // Calls the handler as DOS does inside a failing device operation (the BIOS printer too).
    CriticalAnswer raiseCriticalError(const CriticalError& error);
    void writeString(std::string_view text); // 09h: up to the "$"

    // The console's owner (the terminal) hands it over around a child program and gives it back
    // on every way out.
    void setConsoleHandover(std::function<void()> release, std::function<void()> reclaim);
    void addExitAction(std::function<void()> action);
    [[noreturn]] void terminate(std::uint8_t exitCode); // 4Ch
    // The host cannot give the emulated PC what it needs to go on (no file descriptor left): the
    // exit actions give the terminal back, one line on standard error says why, exit code 2.
    [[noreturn]] void hostStop(std::string_view reason);
    // Runs the exit actions without ending the process (idempotent); terminate calls it.
    void runExitActions();

    // --- the host behind the names (no DOS calls: for messages that say what is in the way) ---
    // The host entries of the path's directory whose names are its last component (cut to 8.3,
    // as DOS cuts it) in any mix of cases: SNT.CFG finds "SNT.CFG" and "snt.cfg", listed or not.
    DosResult<std::vector<HostEntry>> hostEntriesNamed(std::string_view path);

    // --- for the layer's own use and its tests --------------------------------------------------
    // Called with every write, sync, close, rename and delete of a file the program opened or
    // made, in the order of the host calls.
    void setHostCallTrace(std::function<void(const HostCallTrace&)> trace) {
        hostCallTrace_ = std::move(trace);
    }
    const DriveMapping& drive(std::uint8_t drive) const { return settings_.drives[drive]; }
    // The host path of an existing entry named by a DOS path, if there is one.
    std::optional<std::string> hostPathOf(std::string_view dosPath);
    // The DOS path of a host path on a mapped drive (the deepest mapping wins), in short names.
    std::optional<std::string> dosPathOf(const std::string& hostPath);
    // Whether a host path names a directory (links followed), for the answer to a host path
    // given where a DOS one belongs.
    static bool isHostDirectory(const std::string& hostPath);
    // Called once a path is resolved, just before the host call that opens, creates or removes
    // its last component, so that a test can change the host tree in between.
    void setResolvedPathHook(std::function<void()> hook) { resolvedPathHook_ = std::move(hook); }
    // Worker threads that read ahead the directories a walk will search next; 0 reads each one
    // at its find-first. The settings give the first count (SNT_THREADS); without, the host's
    // processors do.
    void setReadAheadThreads(unsigned threads);
    unsigned readAheadThreads() const { return readAheadThreads_; }
    static unsigned defaultReadAheadThreads();
    // The processors this process may run on (a container or taskset may give it fewer than
    // the host has).
    static unsigned processorsAvailable();
    // Waits until the read-ahead has done all it may for now (tests only).
    void waitForReadAhead();
    // How often the host was read, for tests that a walk reads each directory once and that a
    // file read in small pieces is read in blocks.
    struct HostReads {
        std::uint64_t nameMaps = 0;  // names only, to resolve a path
        std::uint64_t listings = 0;  // names and metadata, for a search, on this thread
        std::uint64_t readAhead = 0; // listings a search took from the read-ahead
        std::uint64_t fileReads = 0; // host reads of files opened by the program
    };
    const HostReads& hostReads() const { return hostReads_; }

private:
    struct ParsedPath {
        std::uint8_t drive = 0;
        std::vector<std::string> components; // from the root, each cut to 8.3 and upper-cased
    };
    // The open directory a path led to: owned by the layer, valid until the next resolution.
    struct DirectoryRef {
        int fd = -1;
        DirectoryStamp stamp;       // as it is now
        DirectoryStamp parentStamp; // of the directory above it, but for a root
        bool root = false;
        bool fresh = false; // opened by this resolution: never read from yet
    };
    enum class EntryKind : std::uint8_t { File, FileLink, Directory };
    struct Entry {
        std::string hostName;
        EntryKind kind = EntryKind::File;
    };
    struct Resolved {
        std::uint8_t drive = 0;
        DirectoryRef parent;        // the directory holding the last component
        std::string name;           // the last component, 8.3
        std::optional<Entry> entry; // the entry DOS lists under that name, when there is one
        std::string parentRelative; // host names from the root to `parent`, when asked for
    };
    // One directory on the way down from a drive's root, held open. `trusted` says that the
    // name map it was found through was settled, so that while its parent's stamp is still
    // `parentStamp` its short name still leads here.
    struct OpenDirectory {
        std::string shortName, hostName;
        int fd = -1;
        DirectoryStamp parentStamp;
        bool trusted = false;
    };
    struct DriveHandles {
        int rootFd = -1;
        std::uint64_t rootDevice = 0, rootInode = 0;
        std::vector<OpenDirectory> path; // the directories of the last path resolved
    };
    struct OpenFile {
        int fd = -1;
        std::uint8_t drive = 0;
        bool writable = false;
        bool written = false;
        std::string hostName; // for the host call trace
        std::uint64_t position = 0;
        // What was read ahead for a file read in sequence, as DOS's disk buffers held it.
        std::unique_ptr<std::uint8_t[]> buffer;
        std::uint64_t bufferStart = 0;
        std::uint32_t bufferLength = 0;
        std::uint64_t lastReadEnd = 0;
    };
    struct SearchState {
        std::vector<ListedEntry> matches;
        std::size_t next = 0;
    };

    DosResult<ParsedPath> parsePath(std::string_view path, bool wildcardsInLast) const;
    // Resolves all components but the last; fills parent, name and entry.
    DosResult<Resolved> resolve(std::string_view path, bool wildcardsInLast,
                                bool wantRelative = false);
    // Opens the directory of the first `count` components, reusing what the last resolution on
    // the drive left open while it is still right. Appends host names to `relative` if given.
    DosResult<DirectoryRef> openDirectory(std::uint8_t drive,
                                          const std::vector<std::string>& components,
                                          std::size_t count, std::string* relative);
    DosResult<DirectoryRef> openRoot(std::uint8_t drive);
    // The name map of an open directory, remembered or read now. `settled` tells whether it may
    // be trusted while the directory's stamp stays. `directoriesSuffice`: only a subdirectory is
    // looked for, so a map of the subdirectories alone will do.
    DosResult<std::shared_ptr<const NameMap>> namesOf(std::uint8_t drive, const DirectoryRef& at,
                                                      bool& settled, bool directoriesSuffice);
    // What DOS lists under `hostName` in the open directory, if anything.
    std::optional<EntryKind> entryKind(int directoryFd, const char* hostName) const;
    void closeDirectories(DriveHandles& handles, std::size_t fromLevel);
    // Closes every directory held open but `keep`, after the host ran out of file handles.
    void releaseDirectories(int keep);
    // openat that, when the host is out of file handles, lets go of the directories held open
    // and tries once more. Returns the fd or -1 with errno set.
    int openAt(int directoryFd, const char* name, int flags, unsigned mode = 0);
    // Waits for a removable drive's directory, through the critical-error handler.
    bool driveReady(std::uint8_t drive);
    // Runs a host call until it succeeds or fails with an ordinary error; device faults go to the
    // critical-error handler first. Returns 0, an errno, or -1 when the handler answered Fail.
    int withDeviceRetry(std::uint8_t drive, bool writing, const std::function<int()>& call);
    std::uint16_t errorFor(int hostError, bool missingIsFile) const;
    OpenFile* openFileOf(std::uint16_t handle);
    DosResult<std::uint16_t> newHandle(int fd, std::uint8_t drive, bool writable, bool written,
                                       std::string_view hostName);
    // Opens `hostName` in the resolved directory for writing: made new (50h when any host entry
    // has the name), or an existing file emptied.
    DosResult<std::uint16_t> openForWriting(const Resolved& target, const std::string& hostName,
                                            bool makeNew);
    // Whether a new file may take `shortName` in the directory: no host name there is it in any
    // mix of cases.
    bool nameIsFree(const NameMap& names, std::string_view shortName) const;
    // A file marked temporary that was renamed or deleted (entry `hostName` of the directory
    // `directoryFd`) is let go.
    void temporaryGone(int directoryFd, const std::string& hostName);
    // Deletes the files still marked temporary: the program is ending.
    void deleteTemporaries();
    void trace(HostCall call, std::string_view name, std::string_view newName = {}) const;
    // The file's date and time from the clock, as a close or a commit sets them.
    void stampWithClock(OpenFile& file);
    DosResult<std::uint16_t> readHandle(OpenFile& file, std::uint8_t* buffer, std::uint16_t count);
    // The host tree or a file's data changed through the layer: what was read ahead goes.
    void hostChanged();
    void stopReadAhead();
    void fillTransferArea(const ListedEntry& entry);
    // Lists the directory of the first `count` components for a search: read ahead when the
    // walk announced it, else read now. `walking`: announce its subdirectories.
    DosResult<DirectoryListing*> listForSearch(std::uint8_t drive,
                                               const std::vector<std::string>& components,
                                               std::size_t count, bool walking);
    using Searches = std::vector<std::pair<const std::uint8_t*, SearchState>>;
    Searches::iterator searchOf(const std::uint8_t* area);
    void endSearch(Searches::iterator search);
    void buildEnvironment();

    MachineSettings settings_;
    EmulatedClock clock_;
    std::string commandTail_;
    std::string dosPath_;
    std::vector<std::uint8_t> environmentBlock_;

    std::uint8_t currentDrive_ = 2;
    std::array<std::string, 26> currentDirectories_{}; // DOS form, no leading backslash

    std::vector<OpenFile> files_; // index is the handle; 0-4 are the standard devices
    std::uint8_t* transferArea_ = nullptr;
    // The searches under way, by transfer area: a program has one or a few.
    std::vector<std::pair<const std::uint8_t*, SearchState>> searches_;
    std::vector<ListedEntry> spareMatches_; // a finished search's memory, for the next
    DirectoryListing ownListing_;           // what this thread lists, memory kept
    DosTimePacker timePacker_;
    std::vector<std::string_view> listingScratch_;
    std::unique_ptr<DirectoryListing> takenListing_; // what a search took from the read-ahead
    DirectoryReadAhead::Place walkPlace_;            // where the walk's last search was
    DirectoryMemo directoryMemo_;
    std::array<DriveHandles, 26> driveHandles_{};
    std::vector<int> looseDirectories_; // held open for one resolution only
    bool directoriesReleased_ = false;
    HostReads hostReads_;

    struct MemoryBlock {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint32_t paragraphs = 0;
    };
    std::unordered_map<std::uint16_t, MemoryBlock> memory_;
    std::uint64_t paragraphsInUse_ = 0;
    std::uint16_t nextSegment_ = 0x1000;

    std::uint8_t childExitCode_ = 0;
    CriticalErrorHandler criticalErrorHandler_;
    std::function<void()> releaseConsole_, reclaimConsole_;
    std::vector<std::function<void()>> exitActions_;
    bool exitActionsRun_ = false;
    std::function<void()> resolvedPathHook_;
    std::function<void(const HostCallTrace&)> hostCallTrace_;
    // The files marked temporary: their slots in the process's table, and where they are.
    struct MarkedTemporary {
        int slot = -1;
        std::uint64_t directoryDevice = 0, directoryInode = 0;
        std::string hostName;
    };
    std::vector<MarkedTemporary> temporaries_;
    std::uint64_t temporaryNameState_ = 0; // where the names of 5Ah come from
    bool breakChecking_ = true;
    // Last, so that its workers stop before anything else goes.
    unsigned readAheadThreads_ = 0;
    std::uint8_t walkDrive_ = 0;
    std::unique_ptr<DirectoryReadAhead> readAhead_;
};

} // namespace snt
