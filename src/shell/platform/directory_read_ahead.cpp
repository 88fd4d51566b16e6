#include "shell/platform/directory_read_ahead.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace snt {

namespace {

// A listing older than this is read again at its find-first: the walk stopped for a while (a
// critical-error window, say) and the host may have moved on.
constexpr std::chrono::seconds maximumAge{5};

} // namespace

DirectoryReadAhead::Root::~Root() {
    if (fd >= 0) ::close(fd);
}

DirectoryReadAhead::DirectoryReadAhead(unsigned threads) : threads_(threads) {}

DirectoryReadAhead::~DirectoryReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        for (auto& item : queue_)
            drop(*item);
        queue_.clear();
        root_.reset();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void DirectoryReadAhead::start(int rootFd, std::uint64_t rootDevice) {
    stop();
    if (threads_ == 0) return;
    if (workers_.empty()) {
        // The workers take no signal: the program's handlers and its waits for keys are the
        // main thread's business.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            for (unsigned i = 0; i < threads_; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer workers than asked for, perhaps none: the walk is read as it goes.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (workers_.empty()) return;
    }
    auto root = std::make_shared<Root>();
    root->fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    root->device = rootDevice;
    if (root->fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = std::move(root);
}

void DirectoryReadAhead::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& item : queue_)
        drop(*item);
    queue_.clear();
    root_.reset();
}

bool DirectoryReadAhead::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return root_ != nullptr;
}

void DirectoryReadAhead::expect(std::string relativePath, std::uint64_t inode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (root_ == nullptr) return;
        auto item = std::make_shared<Item>();
        item->path = std::move(relativePath);
        item->inode = inode;
        queue_.push_back(std::move(item));
        if (queue_.size() > window) return; // no worker may start it yet
    }
    wake_.notify_one();
}

bool DirectoryReadAhead::take(const DirectoryStamp& stamp,
                              std::optional<DirectoryListing>& listing) {
    listing.reset();
    std::unique_lock<std::mutex> lock(mutex_);
    if (root_ == nullptr || stamp.device != root_->device) return false;
    std::size_t at = 0;
    while (at < queue_.size() && queue_[at]->inode != stamp.inode)
        ++at;
    if (at == queue_.size()) return false;
    // The walk skipped what came before (a directory it leaves out, say).
    for (std::size_t i = 0; i < at; ++i) {
        drop(*queue_.front());
        queue_.pop_front();
    }
    std::shared_ptr<Item> item = queue_.front();
    read_.wait(lock, [&] { return item->state != Item::State::Reading; });
    queue_.pop_front();
    if (item->state == Item::State::Read) {
        heldEntries_ -= item->listing->entries.size();
        if (std::chrono::steady_clock::now() - item->readAt <= maximumAge)
            listing = std::move(item->listing);
        item->listing.reset();
        item->state = Item::State::Waiting;
    }
    item->dropped = true;
    lock.unlock();
    wake_.notify_all(); // the window moved on
    return true;
}

void DirectoryReadAhead::invalidate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++epoch_;
        for (auto& item : queue_) {
            if (item->state != Item::State::Read) continue;
            heldEntries_ -= item->listing->entries.size();
            item->listing.reset();
            item->state = Item::State::Waiting;
        }
    }
    wake_.notify_all();
}

void DirectoryReadAhead::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    read_.wait(lock, [&] {
        if (reading_ > 0) return false;
        if (root_ == nullptr || !mayStartMore()) return true;
        for (std::size_t i = 0; i < queue_.size() && i < window; ++i)
            if (queue_[i]->state == Item::State::Waiting) return false;
        return true;
    });
}

// --- the workers (the mutex is held where noted) -----------------------------------------------

void DirectoryReadAhead::drop(Item& item) {
    if (item.state == Item::State::Read && item.listing) {
        heldEntries_ -= item.listing->entries.size();
        item.listing.reset();
    }
    item.dropped = true;
}

bool DirectoryReadAhead::mayStartMore() const {
    return heldEntries_ < entryBudget;
}

std::shared_ptr<DirectoryReadAhead::Item>
DirectoryReadAhead::nextToRead(std::shared_ptr<const Root>& root, std::uint64_t& epoch) {
    if (root_ == nullptr || !mayStartMore()) return nullptr;
    for (std::size_t i = 0; i < queue_.size() && i < window; ++i) {
        if (queue_[i]->state != Item::State::Waiting) continue;
        queue_[i]->state = Item::State::Reading;
        root = root_;
        epoch = epoch_;
        return queue_[i];
    }
    return nullptr;
}

void DirectoryReadAhead::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        std::shared_ptr<const Root> root;
        std::uint64_t epoch = 0;
        std::shared_ptr<Item> item;
        wake_.wait(lock, [&] { return ending_ || (item = nextToRead(root, epoch)) != nullptr; });
        if (ending_) {
            if (item) item->state = Item::State::Waiting;
            return;
        }
        ++reading_;
        lock.unlock();
        DirectoryListing listing = readItem(*root, *item);
        root.reset();
        lock.lock();
        --reading_;
        if (!item->dropped) {
            if (epoch != epoch_) {
                item->state = Item::State::Waiting; // read before the host changed: again
            } else {
                heldEntries_ += listing.entries.size();
                item->listing = std::move(listing);
                item->readAt = std::chrono::steady_clock::now();
                item->state = Item::State::Read;
            }
        } else {
            item->state = Item::State::Waiting;
        }
        read_.notify_all();
        if (item->state == Item::State::Waiting && !item->dropped) wake_.notify_one();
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

DirectoryListing DirectoryReadAhead::readItem(const Root& root, const Item& item) {
    DirectoryListing listing;
    int fd = openBelow(root, item.path);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != item.inode ||
        static_cast<std::uint64_t>(st.st_dev) != root.device) {
        // Not the directory the walk announced: find-first reads what is there now.
        listing.error = ESTALE;
    } else {
        listing = listDirectory(fd, true, root.device);
    }
    ::close(fd);
    return listing;
}

} // namespace snt
