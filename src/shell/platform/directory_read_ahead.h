#pragma once
// Listings of the directories that a breadth-first walk will search next, read on worker threads
// ahead of its find-first calls. A drive scan searches every directory with "*.*" and queues the
// directories it finds at the end, so once a directory has been searched the layer knows which
// directories come next and in what order. Each listing is made exactly as find-first would make
// it, from the directory that the walk's own listing of its parent named (opened below the drive's
// root without following any link, and checked to be that very directory), and is handed out only
// by find-first, on the caller's thread, for that DOS path, in the walk's order. Above the layer
// nothing changes: a find-first gives what it gave without the read-ahead, since a listing is used
// only while the directory's times are still those it was read with (so its entries are the same
// as now) and the program has written nothing through the layer since; an entry's own size and
// date are those of at most five seconds before, as a walk that went faster would have seen them.
//
// A listing's directory is checked at its find-first through the handle it was read from, kept
// open for that (a look-up of its path from the root costs more than reading a small directory);
// renaming or removing a directory moves its change time, so the check sees that too. The "." and
// ".." of a listing carry the times that the listings of the walk found for them.
//
// Bounds: at most `window` directories ahead, no new one started while the finished ones hold
// more than `entryBudget` entries, and at most `hugeAhead` whose host size says they are huge. A
// listing lives until its find-first takes it, the walk goes elsewhere (a full search of a
// directory it did not announce starts a new walk), the program changes the host tree through the
// layer (what was read before is read again), or it is five seconds old (the walk stopped for a
// while: find-first reads the directory itself). Worker threads take no signal and never call
// anything of the program: a listing that failed for any reason is simply read again by
// find-first, where device faults reach the critical-error handler as always.
//
// Without workers (none asked for, or none could be started) the walk is still followed: a
// find-first of a directory it announced lists it at once, from that same place, as a worker
// would have. Its DOS path was resolved when its parent was listed, so it is not resolved again
// from the root, level by level, at every search.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform/host_directory.h"

namespace snt {

// A lock for the read-ahead's short critical sections: those who want it spin a little and then
// yield, instead of sleeping in the kernel, which would make every unlock a system call.
class SpinLock {
public:
    void lock();
    bool try_lock() { return !held_.exchange(true, std::memory_order_acquire); }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

class DirectoryReadAhead {
public:
    static constexpr std::size_t window = 256;
    // The walk takes a listing of a few dozen entries every few microseconds: this many held
    // keep the workers ahead, and the memory of the walk small.
    static constexpr std::size_t entryBudget = 16384;
    // Listings kept for the workers to read into: a few each, and none larger than this many
    // entries (the memory of one huge directory goes back at once).
    static constexpr std::size_t keptPerWorker = 4;
    static constexpr std::size_t keptEntries = 4096;
    // A directory whose host size is larger (some ten thousand entries or more) takes megabytes
    // as a listing: only this many such are read ahead at a time, beside the one the walk is at.
    static constexpr std::int64_t hugeDirectoryBytes = 256 * 1024;
    static constexpr unsigned hugeAhead = 2;
    // Sleeping workers are woken once this many directories have been taken since: waking a
    // thread costs the caller more than a small directory takes to read. Before they sleep they
    // wait this long for more work without the lock.
    static constexpr std::size_t wakeBatch = 8;
    static constexpr std::chrono::microseconds spinTime{200};

    // A directory the walk searched: its own short and host names and the place above; the
    // walk's first one, which has none above, is the directory that start() was given. The
    // widest level of a tree has tens of thousands, so a place holds no more than this.
    struct Place {
        std::shared_ptr<const Place> up;
        ShortName shortName;
        std::string hostName;
        std::uint64_t inode = 0; // as the listing of the place above gave it
        // As its own listing found it: the ".." of the places below.
        std::int64_t modifiedSeconds = 0;
    };

    explicit DirectoryReadAhead(unsigned threads);
    ~DirectoryReadAhead();
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // A new walk below the drive root `rootFd` (duplicated; the caller keeps its own), whose
    // device is `rootDevice`, from the directory whose DOS path below the root is `dosPath`
    // (short names joined by "\\", empty for the root) and host path `hostPath` (host names
    // joined by "/"): whatever was read ahead before is dropped.
    void start(int rootFd, std::uint64_t rootDevice, std::string dosPath, std::string hostPath);
    // Drops everything; the walk is over.
    void stop();
    bool active() const;

    // The walk will search the subdirectories that `listing` of the directory at `place` holds,
    // in its order, after those announced before. The place takes the listing's stamp.
    void expect(const std::shared_ptr<Place>& place, const DirectoryListing& listing);

    // For find-first on the directory whose DOS path is the first `count` of `components`:
    // false when the walk did not announce it. Otherwise the directories announced before it
    // are dropped (the walk left them out), `place` is set to its place, and `listing` to its
    // listing when that was read ahead (waiting for a worker that is at it).
    bool take(const std::vector<std::string>& components, std::size_t count,
              std::unique_ptr<DirectoryListing>& listing, std::shared_ptr<Place>& place);

    // Lists the directory at `place` (one that take() gave) now, on the caller's thread, into
    // `listing`, exactly as a worker reads it. False when it cannot be read or is not the
    // directory the walk's listing named any more: find-first then finds it by its DOS path.
    bool readNow(const Place& place, DirectoryListing& listing, DosTimePacker& times,
                 std::vector<std::string_view>& scratch) const;

    // Gives a taken listing's memory back to the workers.
    void recycle(std::unique_ptr<DirectoryListing> listing);

    // The host tree was changed through the layer: nothing read before is handed out.
    void invalidate();

    // For tests: waits until the workers have read ahead all they may for now.
    void waitUntilIdle();

    // True in a child process forked after the workers started (a test's death test, say): the
    // workers are not there, so nothing here may be waited for or joined.
    bool forkedAway() const;

private:
    struct Root {
        int fd = -1;
        std::uint64_t device = 0;
        std::string dos, host;                           // of the walk's first place
        mutable std::atomic<bool> withoutOpenat2{false}; // the kernel refused it once
        ~Root();
    };
    // One for every directory announced and not yet taken: the walk's widest level has
    // thousands, so what is needed only once the directory is read lives in its listing.
    struct Item {
        std::shared_ptr<const Place> parent;
        ShortName shortName;
        enum class State : std::uint8_t { Waiting, Reading, Read } state = State::Waiting;
        bool dropped = false;
        std::string hostName;
        std::uint64_t inode = 0;
        std::unique_ptr<DirectoryListing> listing; // its host path and time of reading too
        int handle = -1;   // the directory it was read from, kept open while handles are few
        bool huge = false; // its listing is one of the huge ones read ahead
    };

    void work();
    std::shared_ptr<Item> nextToRead(std::shared_ptr<const Root>& root, std::uint64_t& epoch,
                                     std::unique_ptr<DirectoryListing>& reuse);
    void drop(Item& item);
    void keep(std::unique_ptr<DirectoryListing> listing); // for a worker to use again
    void dropAll();
    bool mayStartMore() const;
    bool waitingInWindow() const;
    // Lists the directory at `hostPath` below the root, which must be the directory `inode`;
    // `parent` is the place above. With `handle` (a worker's read), the directory is left open
    // there (or -1 when it could not be read), and a huge one is read only while fewer than
    // `hugeAhead` are (`huge` is then set), else not at all (EFBIG).
    void readItem(const Root& root, const std::string& hostPath, std::uint64_t inode,
                  const Place& parent, DirectoryListing& listing, DosTimePacker& times,
                  std::vector<std::string_view>& scratch, int* handle = nullptr,
                  bool* huge = nullptr) const;
    void releaseHuge(Item& item); // its listing leaves the read-ahead
    // Whether a listing read ahead still shows its directory as it is now.
    static bool stillSo(const Root& root, const DirectoryListing& listing, int handle);
    static int openBelow(const Root& root, const std::string& path);
    // The host path below the root of `name` in `parent`, into `path`.
    static void hostPathOf(const Root& root, const Place& parent, std::string_view name,
                           std::string& path);
    static bool dosPathIs(const Root& root, const Place& place,
                          const std::vector<std::string>& components, std::size_t count);

    const unsigned threads_;
    mutable SpinLock mutex_;
    std::condition_variable_any wake_; // for the workers
    std::condition_variable_any read_; // for find-first and waitUntilIdle
    std::vector<std::thread> workers_;
    unsigned forksAtStart_ = 0; // the process's forks when the workers started
    bool ending_ = false;
    std::shared_ptr<const Root> root_;
    std::deque<std::shared_ptr<Item>> queue_;
    std::size_t cursor_ = 0; // no item before this position of the queue is waiting
    std::uint64_t epoch_ = 0;
    std::size_t heldEntries_ = 0;
    std::size_t reading_ = 0;
    std::size_t idle_ = 0; // workers asleep
    std::size_t takenSinceWake_ = 0;
    bool callerWaits_ = false; // take or waitUntilIdle waits for a worker
    // Set when there may be a directory to start; a worker that waits for work without the lock
    // takes it, so that one worker, not all, comes for the lock each time.
    std::atomic<bool> workAvailable_{false};
    std::vector<std::unique_ptr<DirectoryListing>> recycled_;
    // Handles of directories read ahead, kept so that find-first can tell with one fstat that a
    // listing is still right (looking its path up from the root costs more than reading a small
    // directory); beyond `handleLimit` a listing is checked by its path. Those done with wait in
    // `closing_` for a worker, which closes them outside the lock.
    static constexpr std::size_t handleLimit = 128;
    std::size_t handles_ = 0; // open: held by items or waiting to be closed
    std::vector<int> closing_;
    mutable std::atomic<unsigned> hugeAhead_{0}; // huge listings being read or held
};

} // namespace snt
