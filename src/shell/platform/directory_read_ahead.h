#pragma once
// Listings of the directories that a breadth-first walk will search next, read on worker threads
// ahead of its find-first calls. A drive scan searches every directory with "*.*" and queues the
// directories it finds at the end, so once a directory has been searched the layer knows which
// directories come next and in what order. Each listing is made exactly as find-first would make
// it and is handed out only by find-first, on the caller's thread, for the directory it was read
// from, while that directory's stamp is the one it was read with; anything else is read afresh.
//
// Bounds: at most `window` directories ahead, and no new one started while the finished ones
// hold more than `entryBudget` entries. A listing lives until its find-first takes it, the walk
// goes elsewhere (a full search of a directory it did not announce), the program changes the host
// tree through the layer (the listings are read again), or it is five seconds old. Worker threads
// never call anything of the program: a listing that failed for any reason is simply read again
// by find-first, where device faults reach the critical-error handler as always.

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

class DirectoryReadAhead {
public:
    static constexpr std::size_t window = 64;
    static constexpr std::size_t entryBudget = 131072;

    explicit DirectoryReadAhead(unsigned threads);
    ~DirectoryReadAhead();
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // A new walk below the drive root `rootFd` (duplicated; the caller keeps its own), whose
    // device is `rootDevice`: whatever was read ahead before is dropped.
    void start(int rootFd, std::uint64_t rootDevice);
    // Drops everything; the walk is over.
    void stop();
    bool active() const;

    // The walk will search the directory at `relativePath` (host names below the root, joined by
    // "/"), whose inode is `inode`, after those announced before it.
    void expect(std::string relativePath, std::uint64_t inode);

    // For find-first on the directory in the state `stamp`: false when the walk did not announce
    // it. Otherwise the directories announced before it are dropped, and `listing` is set when
    // its listing was read ahead (waiting for a worker that is at it) from that directory.
    // The caller must still check the listing's stamp against the directory's.
    bool take(const DirectoryStamp& stamp, std::optional<DirectoryListing>& listing);

    // The host tree was changed through the layer: nothing read before is handed out.
    void invalidate();

    // For tests: waits until the workers have read ahead all they may for now.
    void waitUntilIdle();

private:
    struct Root {
        int fd = -1;
        std::uint64_t device = 0;
        mutable std::atomic<bool> withoutOpenat2{false}; // the kernel refused it once
        ~Root();
    };
    struct Item {
        std::string path;
        std::uint64_t inode = 0;
        enum class State { Waiting, Reading, Read } state = State::Waiting;
        bool dropped = false;
        std::uint64_t epoch = 0;
        std::optional<DirectoryListing> listing;
        std::chrono::steady_clock::time_point readAt;
    };

    void work();
    std::shared_ptr<Item> nextToRead(std::shared_ptr<const Root>& root, std::uint64_t& epoch);
    void drop(Item& item);
    bool mayStartMore() const;
    static DirectoryListing readItem(const Root& root, const Item& item);
    static int openBelow(const Root& root, const std::string& path);

    const unsigned threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_; // for the workers
    std::condition_variable read_; // for find-first and waitUntilIdle
    std::vector<std::thread> workers_;
    bool ending_ = false;
    std::shared_ptr<const Root> root_;
    std::deque<std::shared_ptr<Item>> queue_;
    std::uint64_t epoch_ = 0;
    std::size_t heldEntries_ = 0;
    std::size_t reading_ = 0;
};

} // namespace snt
