#include "shell/platform/directory_read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace snt {

namespace {

// A listing older than this is read again at its find-first: the walk stopped for a while (a
// critical-error window, say) and the host may have moved on.
constexpr std::chrono::seconds maximumAge{5};

// True when `joined` is the first `count` components joined by "\".
bool sameDosPath(std::string_view joined, const std::vector<std::string>& components,
                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (joined.empty() || joined.front() != '\\') return false;
            joined.remove_prefix(1);
        }
        const std::string& component = components[i];
        if (joined.compare(0, component.size(), component) != 0) return false;
        joined.remove_prefix(component.size());
    }
    return joined.empty();
}

// A listing read ahead needs the host names of its subdirectories alone (to read them in turn):
// a large one keeps only those, which halves what it holds where most entries are files.
void keepDirectoryNamesOnly(DirectoryListing& listing) {
    auto directories = std::make_shared<NameMap>();
    directories->assignDirectories(*listing.names, listing.types);
    // assignDirectories keeps the names that may be directories, in their order.
    std::vector<std::uint32_t> newIndex(listing.types.size(), NameMap::none);
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < listing.types.size(); ++i)
        if (mayBeDirectory(listing.types[i])) newIndex[i] = kept++;
    for (ListedEntry& entry : listing.entries)
        if (entry.nameIndex != NameMap::none)
            entry.nameIndex = entry.isDirectory() ? newIndex[entry.nameIndex] : NameMap::none;
    listing.names = std::move(directories);
    listing.types.clear();
}

// Counts the forks of this process in the children they make, so that a child knows the
// workers it inherited the state of are not there.
std::atomic<unsigned> forks{0};

unsigned forksSoFar() {
    static const bool counting = [] {
        return ::pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); }) == 0;
    }();
    (void)counting;
    return forks.load();
}

} // namespace

bool DirectoryReadAhead::forkedAway() const {
    return !workers_.empty() && forksSoFar() != forksAtStart_;
}

void SpinLock::lock() {
    for (int tries = 0; held_.exchange(true, std::memory_order_acquire); ++tries) {
        while (held_.load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
            if (tries < 64) {
                __builtin_ia32_pause();
                ++tries;
                continue;
            }
#endif
            std::this_thread::yield();
        }
    }
}

DirectoryReadAhead::Root::~Root() {
    if (fd >= 0) ::close(fd);
}

DirectoryReadAhead::DirectoryReadAhead(unsigned threads, DosTimePacker& times)
    : threads_(threads), times_(times) {}

DirectoryReadAhead::~DirectoryReadAhead() {
    {
        std::lock_guard<SpinLock> lock(mutex_);
        ending_ = true;
        dropAll();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    for (int handle : closing_) // what a worker read as the walk ended
        ::close(handle);
}

void DirectoryReadAhead::start(int rootFd, std::uint64_t rootDevice, std::string dosPath,
                               std::string hostPath) {
    stop();
    if (threads_ > 0 && workers_.empty()) {
#ifdef __GLIBC__
        // The workers share one heap beside the program's own: a heap of each worker's would
        // keep what its largest listings took, beyond what the walk holds at any time.
        static const bool fewHeaps = ::mallopt(M_ARENA_MAX, 2) == 1;
        // And the memory of a large listing goes back to the system when it goes, wherever it
        // was taken: the heap does not raise this bound after freeing a large block, as it would
        // by itself, which leaves later large blocks among the small ones where their memory
        // stays with the process to its end.
        static const bool largeApart = ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
        (void)fewHeaps;
        (void)largeApart;
#endif
        reserveHandles(rootFd);
        // The workers take no signal: the program's handlers and its waits for keys are the
        // main thread's business.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        forksAtStart_ = forksSoFar();
        try {
            for (unsigned i = 0; i < threads_; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer workers than asked for, perhaps none: the walk is read as it goes.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    auto root = std::make_shared<Root>();
    root->fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    root->device = rootDevice;
    root->dos = std::move(dosPath);
    root->host = std::move(hostPath);
    if (root->fd < 0) return;
    std::lock_guard<SpinLock> lock(mutex_);
    root_ = std::move(root);
}

void DirectoryReadAhead::reserveHandles(int anyFd) {
    // Kept handles take a fourth of what the process may open at most, the window at most.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        handleLimit_ = std::min<std::size_t>(window, limit.rlim_cur / 4);
    // A handle beyond the process's table of descriptors makes the kernel enlarge it, and with
    // other threads running it first waits for a grace period of every processor (tens of
    // milliseconds on a loaded machine), while every thread that opens a file waits too. The
    // table is made large enough for the kept handles now, while there are no workers.
    const auto enough = static_cast<int>(handleLimit_ + threads_ + 64);
    if (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(enough) < limit.rlim_cur) {
        const int high = ::fcntl(anyFd, F_DUPFD_CLOEXEC, enough);
        if (high >= 0) ::close(high);
    }
}

void DirectoryReadAhead::stop() {
    std::lock_guard<SpinLock> lock(mutex_);
    dropAll();
}

bool DirectoryReadAhead::active() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return root_ != nullptr;
}

void DirectoryReadAhead::expect(Place& place, const DirectoryListing& listing) {
    place.inode = listing.stamp.inode;
    place.modifiedSeconds = listing.stamp.modifiedSeconds;
    auto isSubdirectory = [](const ListedEntry& entry) {
        return entry.isDirectory() && entry.nameIndex != NameMap::none;
    };
    std::shared_ptr<const Place> above;
    if (std::any_of(listing.entries.begin(), listing.entries.end(), isSubdirectory))
        above = std::make_shared<const Place>(place);
    bool wake = false;
    {
        std::lock_guard<SpinLock> lock(mutex_);
        settleReturns();
        if (root_ == nullptr || above == nullptr) return;
        const bool short_ = queued() < window;
        for (const ListedEntry& entry : listing.entries) {
            if (!isSubdirectory(entry)) continue;
            const std::string_view hostName = listing.names->hostName(entry.nameIndex);
            Item& item = items_.emplace_back();
            item.parent = above;
            item.shortName = entry.name;
            item.inode = entry.inode;
            item.nameAt = namesBase_ + names_.size();
            item.nameLength = static_cast<std::uint32_t>(hostName.size());
            names_ += hostName;
            // Huge where its size on the host says so (where the file system tells).
            item.huge = entry.directoryBytes > hugeDirectoryBytes;
            if (item.huge) hugeWaiting_.push_back(firstSequence_ + queued() - 1);
        }
        workAvailable_.store(true, std::memory_order_release);
        // A short queue (the walk's start or end) wants the workers at once.
        wake = idle_ > 0 && short_;
    }
    if (wake) wake_.notify_all();
}

bool DirectoryReadAhead::take(const std::vector<std::string>& components, std::size_t count,
                              std::unique_ptr<DirectoryListing>& listing, Place& place) {
    listing.reset();
    std::unique_lock<SpinLock> lock(mutex_);
    settleReturns();
    if (root_ == nullptr || count == 0) return false;
    auto matches = [&](const Item& item) {
        return components[count - 1] == item.shortName.view() &&
               dosPathIs(*root_, *item.parent, components, count - 1);
    };
    std::size_t at = 0;
    while (at < queued() && !matches(queuedAt(at)))
        ++at;
    if (at == queued()) return false;
    // The walk left out what came before.
    for (std::size_t i = 0; i < at; ++i)
        popFront();
    cursor_ = cursor_ > at ? cursor_ - at : 0;
    Item& item = queuedAt(0);
    if (item.state == Item::State::Reading) {
        // Waiting, this thread helps with the pieces of a large listing, most likely this one,
        // a piece at a time, so as to be back soon after it is read. Only this thread adds to
        // the queue or takes from it, so the item stays where it is.
        callerWaits_ = true;
        while (item.state == Item::State::Reading)
            if (!help(lock, 1, false)) read_.wait(lock);
        callerWaits_ = false;
    }
    const bool workersBehind = item.state == Item::State::Waiting;
    int handle = -1;
    if (item.state == Item::State::Read) {
        std::unique_ptr<DirectoryListing> read = letGo(item);
        if (std::chrono::steady_clock::now() - read->readAt <= maximumAge) {
            listing = std::move(read);
            handle = item.handle;
            item.handle = -1;
        } else {
            keep(std::move(read));
        }
    }
    place.up = item.parent;
    place.shortName = item.shortName;
    place.hostName.assign(hostNameOf(item));
    place.inode = item.inode;
    popFront();
    cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
    // The window moved on; sleeping workers wait until there is a batch worth waking them for.
    workAvailable_.store(true, std::memory_order_release);
    takenSinceWake_ += at + 1;
    const bool wake = idle_ > 0 && (workersBehind || takenSinceWake_ >= wakeBatch);
    if (wake) takenSinceWake_ = 0;
    std::shared_ptr<const Root> root = root_;
    lock.unlock();
    if (wake) wake_.notify_all();
    // Entries added, removed or renamed since it was read move the directory's times: then
    // find-first reads it again, and a directory that is gone is an error as it would be.
    if (listing && !stillSo(*root, *listing, handle)) recycle(std::move(listing));
    if (handle >= 0) returnedHandles_.push_back(handle);
    return true;
}

bool DirectoryReadAhead::stillSo(const Root& root, const DirectoryListing& listing, int handle) {
    // The directory's own handle tells it without a look-up from the root. Renaming or removing
    // a directory moves its change time too, so a handle still sees that it was moved or is gone.
    struct stat st {};
    const int got = handle >= 0
                        ? ::fstat(handle, &st)
                        : ::fstatat(root.fd, listing.hostPath.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return got == 0 && stampOf(st) == listing.stamp && st.st_nlink > 0;
}

bool DirectoryReadAhead::readNow(const Place& place, DirectoryListing& listing,
                                 std::vector<std::string_view>& scratch) {
    std::shared_ptr<const Root> root;
    {
        std::lock_guard<SpinLock> lock(mutex_);
        root = root_;
    }
    if (root == nullptr || place.up == nullptr) return false;
    hostPathOf(*root, *place.up, place.hostName, listing.hostPath);
    readItem(*root, listing.hostPath, place.inode, *place.up, findFirstsOwn, listing, scratch);
    return listing.error == 0;
}

void DirectoryReadAhead::takePieces(SharedPieces& pieces, std::uint32_t most) {
    for (std::uint32_t p = 0; p < most; ++p) {
        const std::uint32_t piece = pieces.next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= pieces.count) return;
        (*pieces.run)(piece);
    }
}

class DirectoryReadAhead::PiecesOf final : public PieceRunner {
public:
    PiecesOf(DirectoryReadAhead& readAhead, std::uint64_t sequence)
        : readAhead_(readAhead), sequence_(sequence) {}
    void runPieces(std::uint32_t count, const std::function<void(std::uint32_t)>& run) override {
        readAhead_.sharePieces(count, run, sequence_);
    }

private:
    DirectoryReadAhead& readAhead_;
    std::uint64_t sequence_;
};

bool DirectoryReadAhead::help(std::unique_lock<SpinLock>& lock, std::uint32_t most,
                              bool urgentOnly) {
    auto urgent = [&](const SharedPieces* pieces) {
        return pieces->sequence == findFirstsOwn ||
               pieces->sequence < firstSequence_ + urgentWithin;
    };
    auto found = std::find_if(shared_.begin(), shared_.end(), urgent);
    if (found == shared_.end() && !urgentOnly) found = shared_.begin();
    if (found == shared_.end()) return false;
    SharedPieces& pieces = **found;
    // Counted while the mutex is held: the listing's own thread takes it off the list under
    // the mutex and then waits for its helpers, so none comes after.
    pieces.helpers.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    takePieces(pieces, most);
    pieces.helpers.fetch_sub(1, std::memory_order_release);
    lock.lock();
    return true;
}

void DirectoryReadAhead::sharePieces(std::uint32_t count,
                                     const std::function<void(std::uint32_t)>& run,
                                     std::uint64_t sequence) {
    SharedPieces pieces;
    pieces.run = &run;
    pieces.count = count;
    pieces.sequence = sequence;
    bool wake = false;
    if (!workers_.empty() && !forkedAway()) {
        std::lock_guard<SpinLock> lock(mutex_);
        shared_.push_back(&pieces);
        workAvailable_.store(true, std::memory_order_release);
        wake = idle_ > 0 || callerWaits_;
    }
    if (wake) {
        wake_.notify_all();
        read_.notify_all();
    }
    takePieces(pieces, UINT32_MAX);
    if (!workers_.empty()) {
        std::lock_guard<SpinLock> lock(mutex_);
        std::erase(shared_, &pieces);
    }
    // The pieces are all taken; those the helpers took are done once they are back.
    while (pieces.helpers.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void DirectoryReadAhead::recycle(std::unique_ptr<DirectoryListing> listing) {
    returnedListings_.push_back(std::move(listing));
}

void DirectoryReadAhead::settleReturns() {
    for (auto& listing : returnedListings_)
        keep(std::move(listing));
    returnedListings_.clear();
    closing_.insert(closing_.end(), returnedHandles_.begin(), returnedHandles_.end());
    returnedHandles_.clear();
}

void DirectoryReadAhead::keep(std::unique_ptr<DirectoryListing> listing) {
    // The workers make their next listings in this memory; what is beyond need goes.
    if (recycled_.size() < keptPerWorker * threads_ && listing->entries.capacity() <= keptEntries)
        recycled_.push_back(std::move(listing));
}

void DirectoryReadAhead::invalidate() {
    {
        std::lock_guard<SpinLock> lock(mutex_);
        settleReturns();
        ++epoch_;
        for (std::size_t i = 0; i < queued(); ++i) {
            Item& item = queuedAt(i);
            if (item.state == Item::State::Read) drop(item);
        }
        cursor_ = 0;
        workAvailable_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void DirectoryReadAhead::waitUntilIdle() {
    if (workers_.empty()) return; // nothing is read ahead
    std::unique_lock<SpinLock> lock(mutex_);
    callerWaits_ = true;
    wake_.notify_all();
    read_.wait(lock, [&] { return reading_ == 0 && !startable(); });
    callerWaits_ = false;
}

// --- the workers (the mutex is held but in readItem) ---------------------------------------------

std::unique_ptr<DirectoryListing> DirectoryReadAhead::letGo(Item& item) {
    if (item.hugeHeld) {
        --hugeHeld_;
    } else {
        heldEntries_ -= item.listing->entries.size();
    }
    item.hugeHeld = false;
    item.state = Item::State::Waiting;
    return std::move(item.listing);
}

void DirectoryReadAhead::drop(Item& item) {
    if (item.state == Item::State::Read) keep(letGo(item));
    if (item.handle >= 0) closing_.push_back(item.handle);
    item.handle = -1;
}

void DirectoryReadAhead::popFront() {
    drop(queuedAt(0));
    items_[head_] = Item{};
    ++head_;
    ++firstSequence_;
    if (head_ == items_.size()) {
        clearQueue();
    } else if (head_ >= 1024 && head_ * 2 >= items_.size()) {
        // The taken half goes, and the names before the first item left.
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        const std::uint64_t first = items_.front().nameAt;
        names_.erase(0, first - namesBase_);
        namesBase_ = first;
        // Past the widest level of the walk its memory goes back.
        if (items_.capacity() > 4 * items_.size()) items_.shrink_to_fit();
        if (names_.capacity() > 4 * names_.size()) names_.shrink_to_fit();
    }
}

void DirectoryReadAhead::clearQueue() {
    for (std::size_t i = 0; i < queued(); ++i)
        drop(queuedAt(i));
    firstSequence_ += queued();
    namesBase_ += names_.size();
    hugeWaiting_.clear();
    // Their memory goes with them: the widest level of a walk takes megabytes.
    std::vector<Item>().swap(items_);
    std::string().swap(names_);
    head_ = 0;
    cursor_ = 0;
}

void DirectoryReadAhead::dropAll() {
    settleReturns();
    clearQueue();
    recycled_.clear(); // nothing of a walk outlives it, not even in memory kept for reuse
    // The walk is over: what is held open goes now.
    for (int handle : closing_)
        ::close(handle);
    handles_ -= closing_.size();
    closing_.clear();
    root_.reset();
}

bool DirectoryReadAhead::mayStartMore() const {
    return heldEntries_ < entryBudget;
}

bool DirectoryReadAhead::startable() const {
    if (root_ == nullptr) return false;
    if (hugeHeld_ < hugeAhead)
        for (std::uint64_t sequence : hugeWaiting_)
            if (sequence >= firstSequence_ && sequence - firstSequence_ < queued() &&
                queuedAt(sequence - firstSequence_).state == Item::State::Waiting)
                return true;
    if (!mayStartMore()) return false;
    for (std::size_t i = cursor_; i < queued() && i < window; ++i) {
        const Item& item = queuedAt(i);
        if (item.state == Item::State::Waiting && (!item.huge || hugeHeld_ < hugeAhead))
            return true;
    }
    return false;
}

bool DirectoryReadAhead::nextToRead(Reading& reading, std::unique_ptr<DirectoryListing>& reuse) {
    if (root_ == nullptr) return false;
    auto pick = [&](std::size_t at) {
        Item& item = queuedAt(at);
        item.state = Item::State::Reading;
        reading.sequence = firstSequence_ + at;
        reading.epoch = epoch_;
        reading.root = root_;
        reading.parent = item.parent;
        reading.hostName.assign(hostNameOf(item));
        reading.inode = item.inode;
        reading.huge = item.huge;
        if (item.huge) ++hugeHeld_;
        if (reuse == nullptr && !recycled_.empty()) {
            reuse = std::move(recycled_.back());
            recycled_.pop_back();
        }
        return true;
    };
    // A huge directory takes long to read: it is started as soon as it may, wherever it is.
    while (!hugeWaiting_.empty() && hugeHeld_ < hugeAhead) {
        const std::uint64_t sequence = hugeWaiting_.front();
        hugeWaiting_.pop_front();
        if (sequence < firstSequence_ || sequence - firstSequence_ >= queued()) continue;
        if (queuedAt(sequence - firstSequence_).state == Item::State::Waiting)
            return pick(sequence - firstSequence_);
    }
    if (!mayStartMore()) return false;
    for (; cursor_ < queued() && cursor_ < window; ++cursor_) {
        const Item& item = queuedAt(cursor_);
        // Huge ones beyond those allowed are left to find-first.
        if (item.state != Item::State::Waiting || (item.huge && hugeHeld_ >= hugeAhead)) continue;
        return pick(cursor_++);
    }
    return false;
}

void DirectoryReadAhead::work() {
    std::unique_ptr<DirectoryListing> listing;
    std::vector<std::string_view> scratch;
    std::vector<int> toClose;
    Reading reading;
    std::unique_lock<SpinLock> lock(mutex_);
    while (true) {
        // Handles that find-first is done with are closed here, off its thread and the lock.
        auto closeHandles = [&] {
            if (closing_.empty()) return;
            toClose.swap(closing_);
            handles_ -= toClose.size();
            lock.unlock();
            for (int handle : toClose)
                ::close(handle);
            toClose.clear();
            lock.lock();
        };
        closeHandles();
        bool found = false;
        while (!ending_) {
            // The pieces of a large listing the walk is at, or nearly, come before the next
            // directory; those of one further on only when there is none.
            if (help(lock, UINT32_MAX, true)) continue;
            if ((found = nextToRead(reading, listing))) break;
            closeHandles();
            if (help(lock, UINT32_MAX, false)) continue;
            if ((found = nextToRead(reading, listing))) break;
            // A walk hands out a directory every few microseconds: look out for that a while
            // before sleeping, which would cost the caller a wake-up.
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + spinTime;
            bool offered = false;
            while (!offered && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
                offered = workAvailable_.load(std::memory_order_acquire) &&
                          workAvailable_.exchange(false, std::memory_order_acq_rel);
            }
            lock.lock();
            if (offered || ending_) continue;
            ++idle_;
            wake_.wait(lock);
            --idle_;
        }
        // More to start: let the next worker that looks out come for it.
        if (found && startable()) workAvailable_.store(true, std::memory_order_release);
        if (ending_) return;
        ++reading_;
        lock.unlock();
        if (listing == nullptr) listing = std::make_unique<DirectoryListing>();
        const Root& root = *reading.root;
        hostPathOf(root, *reading.parent, reading.hostName, listing->hostPath);
        int handle = -1;
        readItem(root, listing->hostPath, reading.inode, *reading.parent, reading.sequence,
                 *listing, scratch, &handle);
        if (listing->entries.size() > keptEntries) keepDirectoryNamesOnly(*listing);
        trimListing(*listing);
        // After a huge directory. (Assigning {} would keep the memory: it assigns no elements.)
        if (scratch.capacity() > keptEntries) std::vector<std::string_view>().swap(scratch);
        reading.root.reset();
        reading.parent.reset();
        lock.lock();
        --reading_;
        // The item is still queued unless the walk went past it or elsewhere.
        Item* item =
            reading.sequence >= firstSequence_ && reading.sequence - firstSequence_ < queued()
                ? &queuedAt(reading.sequence - firstSequence_)
                : nullptr;
        if (item != nullptr && reading.epoch == epoch_) {
            // A huge one counts apart: it may be read long before the walk gets to it.
            if (reading.huge)
                item->hugeHeld = true;
            else
                heldEntries_ += listing->entries.size();
            listing->readAt = std::chrono::steady_clock::now();
            item->listing = std::move(listing);
            item->state = Item::State::Read;
            if (handle >= 0 && handles_ < handleLimit_) {
                item->handle = handle;
                ++handles_;
                handle = -1;
            }
        } else {
            if (reading.huge) --hugeHeld_; // not kept
            if (item != nullptr) {
                // Read before the host changed: again.
                item->state = Item::State::Waiting;
                cursor_ = 0;
                if (item->huge) hugeWaiting_.push_front(reading.sequence);
            }
        }
        if (callerWaits_) read_.notify_all();
        if (handle >= 0) {
            closing_.push_back(handle);
            ++handles_;
        }
    }
}

int DirectoryReadAhead::openBelow(const Root& root, const std::string& path) {
#ifdef __linux__
    if (!root.withoutOpenat2.load(std::memory_order_relaxed)) {
        // One call that follows no link and never leaves the root.
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, root.fd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != ENOSYS && errno != EPERM) return -1;
        root.withoutOpenat2.store(true, std::memory_order_relaxed);
    }
#endif
    // One component at a time, none of them a link.
    int directory = root.fd;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string component = path.substr(start, end == std::string::npos ? end : end - start);
        int next =
            ::openat(directory, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        if (directory != root.fd) ::close(directory);
        if (next < 0) {
            errno = error;
            return -1;
        }
        directory = next;
        if (end == std::string::npos) return directory;
        start = end + 1;
    }
}

void DirectoryReadAhead::hostPathOf(const Root& root, const Place& parent, std::string_view name,
                                    std::string& path) {
    if (parent.up == nullptr) {
        path = root.host;
    } else {
        hostPathOf(root, *parent.up, parent.hostName, path);
    }
    if (!path.empty()) path += '/';
    path += name;
}

bool DirectoryReadAhead::dosPathIs(const Root& root, const Place& place,
                                   const std::vector<std::string>& components, std::size_t count) {
    const Place* at = &place;
    for (; at->up != nullptr; at = at->up.get()) {
        if (count == 0 || components[count - 1] != at->shortName.view()) return false;
        --count;
    }
    return sameDosPath(root.dos, components, count);
}

void DirectoryReadAhead::readItem(const Root& root, const std::string& hostPath,
                                  std::uint64_t inode, const Place& parent, std::uint64_t sequence,
                                  DirectoryListing& listing, std::vector<std::string_view>& scratch,
                                  int* handle) {
    int fd = openBelow(root, hostPath);
    if (fd < 0) {
        listing.error = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != inode ||
        static_cast<std::uint64_t>(st.st_dev) != root.device) {
        // Not the directory the walk's listing named: find-first reads what is there now.
        listing.error = ESTALE;
    } else {
        const DirectoryStamp self = stampOf(st);
        // Of the directory above, ".." shows the date and inode.
        DirectoryStamp above;
        above.device = root.device;
        above.inode = parent.inode;
        above.modifiedSeconds = parent.modifiedSeconds;
        ListingPlace place;
        place.rootDevice = root.device;
        place.withDots = true;
        place.rewind = false;
        place.self = &self;
        place.parent = &above;
        place.times = &times_;
        place.scratch = &scratch;
        PiecesOf pieces(*this, sequence);
        place.pieces = &pieces;
        listDirectory(fd, place, listing);
    }
    if (handle != nullptr && listing.error == 0)
        *handle = fd;
    else
        ::close(fd);
}

} // namespace snt
