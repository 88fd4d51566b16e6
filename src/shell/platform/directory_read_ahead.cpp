#include "shell/platform/directory_read_ahead.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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
        if (listing.types[i] == DT_DIR || listing.types[i] == DT_UNKNOWN) newIndex[i] = kept++;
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

DirectoryReadAhead::DirectoryReadAhead(unsigned threads) : threads_(threads) {}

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
        (void)fewHeaps;
#endif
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

void DirectoryReadAhead::stop() {
    std::lock_guard<SpinLock> lock(mutex_);
    dropAll();
}

bool DirectoryReadAhead::active() const {
    std::lock_guard<SpinLock> lock(mutex_);
    return root_ != nullptr;
}

void DirectoryReadAhead::expect(const std::shared_ptr<Place>& place,
                                const DirectoryListing& listing) {
    place->inode = listing.stamp.inode;
    place->modifiedSeconds = listing.stamp.modifiedSeconds;
    std::vector<std::shared_ptr<Item>> found;
    for (const ListedEntry& entry : listing.entries) {
        if (!entry.isDirectory() || entry.nameIndex == NameMap::none) continue;
        auto item = std::make_shared<Item>();
        item->parent = place;
        item->shortName = entry.name;
        item->hostName = listing.names->hostName(entry.nameIndex);
        item->inode = entry.inode;
        found.push_back(std::move(item));
    }
    if (found.empty()) return;
    bool wake = false;
    {
        std::lock_guard<SpinLock> lock(mutex_);
        if (root_ == nullptr) return;
        const bool short_ = queue_.size() < window;
        for (auto& item : found)
            queue_.push_back(std::move(item));
        workAvailable_.store(true, std::memory_order_release);
        // A short queue (the walk's start or end) wants the workers at once.
        wake = idle_ > 0 && short_;
    }
    if (wake) wake_.notify_all();
}

bool DirectoryReadAhead::take(const std::vector<std::string>& components, std::size_t count,
                              std::unique_ptr<DirectoryListing>& listing,
                              std::shared_ptr<Place>& place) {
    listing.reset();
    std::unique_lock<SpinLock> lock(mutex_);
    if (root_ == nullptr || count == 0) return false;
    auto matches = [&](const Item& item) {
        return components[count - 1] == item.shortName.view() &&
               dosPathIs(*root_, *item.parent, components, count - 1);
    };
    std::size_t at = 0;
    while (at < queue_.size() && !matches(*queue_[at]))
        ++at;
    if (at == queue_.size()) return false;
    // The walk left out what came before.
    for (std::size_t i = 0; i < at; ++i) {
        drop(*queue_.front());
        queue_.pop_front();
    }
    std::shared_ptr<Item> item = queue_.front();
    if (item->state == Item::State::Reading) {
        callerWaits_ = true;
        read_.wait(lock, [&] { return item->state != Item::State::Reading; });
        callerWaits_ = false;
    }
    const bool workersBehind = item->state == Item::State::Waiting;
    queue_.pop_front();
    cursor_ = cursor_ > at ? cursor_ - at - 1 : 0;
    int handle = -1;
    if (item->state == Item::State::Read) {
        heldEntries_ -= item->listing->entries.size();
        releaseHuge(*item);
        if (std::chrono::steady_clock::now() - item->listing->readAt <= maximumAge) {
            listing = std::move(item->listing);
            handle = item->handle;
            item->handle = -1;
        } else {
            keep(std::move(item->listing));
        }
        item->state = Item::State::Waiting;
    }
    drop(*item);
    auto own = std::make_shared<Place>();
    own->up = item->parent;
    own->shortName = item->shortName;
    own->hostName = std::move(item->hostName);
    own->inode = item->inode;
    place = std::move(own);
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
    if (handle >= 0) {
        std::lock_guard<SpinLock> again(mutex_);
        closing_.push_back(handle);
    }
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
                                 DosTimePacker& times,
                                 std::vector<std::string_view>& scratch) const {
    std::shared_ptr<const Root> root;
    {
        std::lock_guard<SpinLock> lock(mutex_);
        root = root_;
    }
    if (root == nullptr || place.up == nullptr) return false;
    hostPathOf(*root, *place.up, place.hostName, listing.hostPath);
    readItem(*root, listing.hostPath, place.inode, *place.up, listing, times, scratch);
    return listing.error == 0;
}

void DirectoryReadAhead::recycle(std::unique_ptr<DirectoryListing> listing) {
    std::lock_guard<SpinLock> lock(mutex_);
    keep(std::move(listing));
}

void DirectoryReadAhead::keep(std::unique_ptr<DirectoryListing> listing) {
    // The workers make their next listings in this memory; what is beyond need goes.
    if (recycled_.size() < keptPerWorker * threads_ && listing->entries.capacity() <= keptEntries)
        recycled_.push_back(std::move(listing));
}

void DirectoryReadAhead::invalidate() {
    {
        std::lock_guard<SpinLock> lock(mutex_);
        ++epoch_;
        for (auto& item : queue_) {
            if (item->state != Item::State::Read) continue;
            heldEntries_ -= item->listing->entries.size();
            releaseHuge(*item);
            keep(std::move(item->listing));
            if (item->handle >= 0) closing_.push_back(item->handle);
            item->handle = -1;
            item->state = Item::State::Waiting;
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
    read_.wait(lock, [&] {
        return reading_ == 0 && (root_ == nullptr || !mayStartMore() || !waitingInWindow());
    });
    callerWaits_ = false;
}

// --- the workers (the mutex is held but in readItem) ---------------------------------------------

void DirectoryReadAhead::releaseHuge(Item& item) {
    if (item.huge) hugeAhead_.fetch_sub(1, std::memory_order_relaxed);
    item.huge = false;
}

void DirectoryReadAhead::drop(Item& item) {
    if (item.state == Item::State::Read && item.listing) {
        heldEntries_ -= item.listing->entries.size();
        releaseHuge(item);
        keep(std::move(item.listing));
    }
    if (item.handle >= 0) closing_.push_back(item.handle);
    item.handle = -1;
    item.dropped = true;
}

void DirectoryReadAhead::dropAll() {
    for (auto& item : queue_)
        drop(*item);
    queue_.clear();
    recycled_.clear(); // nothing of a walk outlives it, not even in memory kept for reuse
    // The walk is over: what is held open goes now.
    for (int handle : closing_)
        ::close(handle);
    handles_ -= closing_.size();
    closing_.clear();
    cursor_ = 0;
    root_.reset();
}

bool DirectoryReadAhead::mayStartMore() const {
    return heldEntries_ < entryBudget;
}

bool DirectoryReadAhead::waitingInWindow() const {
    for (std::size_t i = cursor_; i < queue_.size() && i < window; ++i)
        if (queue_[i]->state == Item::State::Waiting) return true;
    return false;
}

std::shared_ptr<DirectoryReadAhead::Item>
DirectoryReadAhead::nextToRead(std::shared_ptr<const Root>& root, std::uint64_t& epoch,
                               std::unique_ptr<DirectoryListing>& reuse) {
    if (root_ == nullptr || !mayStartMore()) return nullptr;
    for (; cursor_ < queue_.size() && cursor_ < window; ++cursor_) {
        if (queue_[cursor_]->state != Item::State::Waiting) continue;
        std::shared_ptr<Item> item = queue_[cursor_++];
        item->state = Item::State::Reading;
        root = root_;
        epoch = epoch_;
        if (reuse == nullptr && !recycled_.empty()) {
            reuse = std::move(recycled_.back());
            recycled_.pop_back();
        }
        return item;
    }
    return nullptr;
}

void DirectoryReadAhead::work() {
    std::unique_ptr<DirectoryListing> listing;
    DosTimePacker times;
    std::vector<std::string_view> scratch;
    std::vector<int> toClose;
    std::unique_lock<SpinLock> lock(mutex_);
    while (true) {
        std::shared_ptr<const Root> root;
        std::uint64_t epoch = 0;
        std::shared_ptr<Item> item;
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
        while (!ending_ && (item = nextToRead(root, epoch, listing)) == nullptr) {
            closeHandles();
            if (!ending_ && (item = nextToRead(root, epoch, listing)) != nullptr) break;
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
        if (item && waitingInWindow()) workAvailable_.store(true, std::memory_order_release);
        if (ending_) return;
        ++reading_;
        lock.unlock();
        if (listing == nullptr) listing = std::make_unique<DirectoryListing>();
        hostPathOf(*root, *item->parent, item->hostName, listing->hostPath);
        int handle = -1;
        bool huge = false;
        readItem(*root, listing->hostPath, item->inode, *item->parent, *listing, times, scratch,
                 &handle, &huge);
        if (listing->entries.size() > keptEntries) keepDirectoryNamesOnly(*listing);
        trimListing(*listing);
        if (scratch.capacity() > keptEntries) scratch = {}; // after a huge directory
        root.reset();
        lock.lock();
        --reading_;
        if (!item->dropped && epoch == epoch_) {
            heldEntries_ += listing->entries.size();
            listing->readAt = std::chrono::steady_clock::now();
            item->listing = std::move(listing);
            item->state = Item::State::Read;
            item->huge = huge;
            huge = false;
            if (handle >= 0 && handles_ < handleLimit) {
                item->handle = handle;
                ++handles_;
                handle = -1;
            }
        } else {
            // Dropped meanwhile, or read before the host changed: again, if it is still wanted.
            item->state = Item::State::Waiting;
            cursor_ = 0;
        }
        if (callerWaits_) read_.notify_all();
        if (handle >= 0) {
            closing_.push_back(handle);
            ++handles_;
        }
        if (huge) hugeAhead_.fetch_sub(1, std::memory_order_relaxed); // not kept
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
                                  std::uint64_t inode, const Place& parent,
                                  DirectoryListing& listing, DosTimePacker& times,
                                  std::vector<std::string_view>& scratch, int* handle,
                                  bool* huge) const {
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
    } else if (huge != nullptr && st.st_size > hugeDirectoryBytes &&
               hugeAhead_.fetch_add(1, std::memory_order_relaxed) >= hugeAhead) {
        // Huge (its size on the host says so where the file system tells), and others are read
        // ahead already: left to find-first.
        hugeAhead_.fetch_sub(1, std::memory_order_relaxed);
        listing.error = EFBIG;
    } else {
        if (huge != nullptr) *huge = st.st_size > hugeDirectoryBytes;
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
        place.times = &times;
        place.scratch = &scratch;
        listDirectory(fd, place, listing);
    }
    if (handle != nullptr && listing.error == 0)
        *handle = fd;
    else
        ::close(fd);
}

} // namespace snt
