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
    // as a listing, and long to read: only this many such are read ahead at a time, beside the
    // one the walk is at, but as soon as they are announced, and apart from the budget.
    static constexpr std::int64_t hugeDirectoryBytes = 256 * 1024;
    static constexpr unsigned hugeAhead = 2;
    // Sleeping workers are woken once this many directories have been taken since: waking a
    // thread costs the caller more than a small directory takes to read. Before they sleep they
    // wait this long for more work without the lock.
    static constexpr std::size_t wakeBatch = 8;
    // The pieces of a large listing this near the front of the queue (or find-first's own) are
    // taken before the directories of the window; those of one further on only by a worker
    // with nothing else to do.
    static constexpr std::size_t urgentWithin = 64;
    static constexpr std::chrono::microseconds spinTime{200};

    // A directory the walk searched: its own short and host names and the place above; the
    // walk's first one, which has none above, is the directory that start() was given. Those
    // with subdirectories are kept, shared, while a directory below is announced.
    struct Place {
        std::shared_ptr<const Place> up;
        ShortName shortName;
        std::string hostName;
        std::uint64_t inode = 0; // as the listing of the place above gave it
        // As its own listing found it: the ".." of the places below.
        std::int64_t modifiedSeconds = 0;
    };

    // The listings take their dates and times through `times`, which outlives this.
    DirectoryReadAhead(unsigned threads, DosTimePacker& times);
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
    void expect(Place& place, const DirectoryListing& listing);

    // For find-first on the directory whose DOS path is the first `count` of `components`:
    // false when the walk did not announce it. Otherwise the directories announced before it
    // are dropped (the walk left them out), `place` is set to its place, and `listing` to its
    // listing when that was read ahead (waiting for a worker that is at it).
    bool take(const std::vector<std::string>& components, std::size_t count,
              std::unique_ptr<DirectoryListing>& listing, Place& place);

    // Lists the directory at `place` (one that take() gave) now, on the caller's thread, into
    // `listing`, exactly as a worker reads it. False when it cannot be read or is not the
    // directory the walk's listing named any more: find-first then finds it by its DOS path.
    bool readNow(const Place& place, DirectoryListing& listing,
                 std::vector<std::string_view>& scratch);

    // Gives a taken listing's memory back to the workers (with the next expect or take).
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
    // One for every directory announced and not yet taken, by value in `items_`: the walk's
    // widest level has tens of thousands, so what is needed only once the directory is read
    // lives in its listing, and its host name in `names_`.
    struct Item {
        std::shared_ptr<const Place> parent;
        ShortName shortName;
        enum class State : std::uint8_t { Waiting, Reading, Read } state = State::Waiting;
        bool huge = false;     // its host size, as announced, says so
        bool hugeHeld = false; // its listing is one of the huge ones read ahead
        int handle = -1;       // the directory it was read from, kept open while handles are few
        std::uint32_t nameLength = 0;
        std::uint64_t nameAt = 0; // in names_, counted from the first name of the walk
        std::uint64_t inode = 0;
        std::unique_ptr<DirectoryListing> listing; // its host path and time of reading too
    };
    // What a worker reads, copied from its item: the item may go meanwhile.
    struct Reading {
        std::uint64_t sequence = 0; // the item's number in the walk
        std::uint64_t epoch = 0;
        std::shared_ptr<const Root> root;
        std::shared_ptr<const Place> parent;
        std::string hostName;
        std::uint64_t inode = 0;
        bool huge = false; // counts among the huge ones read ahead
    };

    // The queue of items: items_ from head_ on, the first being the walk's item number
    // `firstSequence_`; the host names one after another in names_, the first at namesBase_.
    std::size_t queued() const { return items_.size() - head_; }
    Item& queuedAt(std::size_t i) { return items_[head_ + i]; }
    const Item& queuedAt(std::size_t i) const { return items_[head_ + i]; }
    std::string_view hostNameOf(const Item& item) const {
        return std::string_view(names_).substr(item.nameAt - namesBase_, item.nameLength);
    }
    void popFront();
    void clearQueue();
    // Hands back what the walk's thread let go of since it last held the mutex.
    void settleReturns();

    // Before the workers start: how many handles may be kept, and room for them.
    void reserveHandles(int anyFd);
    void work();
    bool nextToRead(Reading& reading, std::unique_ptr<DirectoryListing>& reuse);
    void drop(Item& item);
    void keep(std::unique_ptr<DirectoryListing> listing); // for a worker to use again
    void dropAll();
    bool mayStartMore() const;
    bool startable() const; // a worker would find a directory to read now
    // Lists the directory at `hostPath` below the root, which must be the directory `inode`;
    // `parent` is the place above; `sequence` the item's number, or findFirstsOwn. With
    // `handle` (a worker's read), the directory is left open there (or -1 when it could not be
    // read).
    static constexpr std::uint64_t findFirstsOwn = UINT64_MAX;
    void readItem(const Root& root, const std::string& hostPath, std::uint64_t inode,
                  const Place& parent, std::uint64_t sequence, DirectoryListing& listing,
                  std::vector<std::string_view>& scratch, int* handle = nullptr);
    // One listing's pieces, which threads take one at a time: the entries of a large directory
    // are looked at by the workers together, and by a find-first that waits for them.
    struct SharedPieces {
        const std::function<void(std::uint32_t)>* run = nullptr;
        std::uint32_t count = 0;
        std::uint64_t sequence = 0; // of its item, or findFirstsOwn
        std::atomic<std::uint32_t> next{0};
        std::atomic<unsigned> helpers{0}; // threads at its pieces besides the one it is for
    };
    class PiecesOf; // the PieceRunner of one listing
    void sharePieces(std::uint32_t count, const std::function<void(std::uint32_t)>& run,
                     std::uint64_t sequence);
    static void takePieces(SharedPieces& pieces, std::uint32_t most);
    // With the mutex held: takes up to `most` pieces of a listing that wants help (only of an
    // urgent one when `urgentOnly`), if there is one (the mutex is let go meanwhile). False
    // when none wants help.
    bool help(std::unique_lock<SpinLock>& lock, std::uint32_t most, bool urgentOnly);
    // A read item's listing leaves the read-ahead; the item waits again.
    std::unique_ptr<DirectoryListing> letGo(Item& item);
    // Whether a listing read ahead still shows its directory as it is now.
    static bool stillSo(const Root& root, const DirectoryListing& listing, int handle);
    static int openBelow(const Root& root, const std::string& path);
    // The host path below the root of `name` in `parent`, into `path`.
    static void hostPathOf(const Root& root, const Place& parent, std::string_view name,
                           std::string& path);
    static bool dosPathIs(const Root& root, const Place& place,
                          const std::vector<std::string>& components, std::size_t count);

    const unsigned threads_;
    DosTimePacker& times_;
    mutable SpinLock mutex_;
    std::condition_variable_any wake_; // for the workers
    std::condition_variable_any read_; // for find-first and waitUntilIdle
    std::vector<std::thread> workers_;
    unsigned forksAtStart_ = 0; // the process's forks when the workers started
    bool ending_ = false;
    std::shared_ptr<const Root> root_;
    std::vector<Item> items_;
    std::size_t head_ = 0;
    std::uint64_t firstSequence_ = 0;
    std::string names_;
    std::uint64_t namesBase_ = 0;
    std::size_t cursor_ = 0; // no item before this position of the queue is waiting
    // Let go of by the walk's thread, handed back with the next expect or take: fewer trips
    // for the mutex.
    std::vector<std::unique_ptr<DirectoryListing>> returnedListings_;
    std::vector<int> returnedHandles_;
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
    std::vector<SharedPieces*> shared_; // listings whose pieces are there for the taking
    // Handles of directories read ahead, kept so that find-first can tell with one fstat that a
    // listing is still right (looking its path up from the root costs more than reading a small
    // directory): one for every directory of the window, where the process may open that
    // many; beyond `handleLimit_` a listing is checked by its path. Those done with wait in
    // `closing_` for a worker, which closes them outside the lock.
    std::size_t handleLimit_ = window;
    std::size_t handles_ = 0; // open: held by items or waiting to be closed
    std::vector<int> closing_;
    unsigned hugeHeld_ = 0;                 // huge listings being read or held
    std::deque<std::uint64_t> hugeWaiting_; // items announced huge, not yet started
};

} // namespace snt
