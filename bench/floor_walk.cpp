// The floor the scan is measured against: the fastest honest walk of a tree that records what a
// tracker file records, as a process of its own, so that it is timed whole like every other tool.
//
//   floor_walk [--threads N] TREE
//
// Every directory is read with getdents64 and every entry's metadata taken with statx at its
// directory's handle (type, mode, size, mtime; a link followed to its target, as the DOS layer
// lists a link to a file as that file); directories are walked, breadth first with one thread,
// from a shared queue with N (default 1); links to directories are not entered and other file
// systems not crossed. What a tracker file holds is kept in memory to the end: each directory's
// path, and for each file its name, directory, size, mtime and whether it is read-only. Prints
// the counts and a checksum of what it kept (so that nothing can be left out unseen).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FileRecord {
    std::uint32_t directory = 0;
    std::uint32_t nameAt = 0; // in its walker's name arena
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::uint32_t mode = 0;
};

struct Directory {
    std::string path;
    std::uint32_t number = 0;
};

// What one thread kept.
struct Kept {
    std::string names; // the file names, each ended by a zero byte
    std::vector<FileRecord> files;
    std::uint64_t links = 0, failures = 0;
};

class Walk {
public:
    explicit Walk(const std::string& root) {
        struct statx st {};
        if (::statx(AT_FDCWD, root.c_str(), 0, STATX_TYPE, &st) != 0 || !S_ISDIR(st.stx_mode)) {
            std::fprintf(stderr, "floor_walk: %s is no directory\n", root.c_str());
            std::exit(1);
        }
        device_ = {st.stx_dev_major, st.stx_dev_minor};
        directories_.push_back(root);
        queue_.push_back({root, 0});
    }

    void run(unsigned threads) {
        kept_.resize(threads);
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back([this, t] { work(kept_[t]); });
        work(kept_[0]);
        for (std::thread& worker : workers)
            worker.join();
    }

    void report() const {
        std::uint64_t files = 0, links = 0, failures = 0, sum = 0, nameBytes = 0;
        for (const Kept& kept : kept_) {
            files += kept.files.size();
            links += kept.links;
            failures += kept.failures;
            nameBytes += kept.names.size();
            for (const FileRecord& file : kept.files)
                sum += file.size ^ static_cast<std::uint64_t>(file.mtime) ^ file.mode ^
                       static_cast<unsigned char>(kept.names[file.nameAt]);
        }
        std::uint64_t pathBytes = 0;
        for (const std::string& path : directories_)
            pathBytes += path.size();
        std::printf("%llu files (%llu through links), %zu directories, %llu not readable; "
                    "%llu bytes of names, %llu of paths; checksum %016llx\n",
                    static_cast<unsigned long long>(files), static_cast<unsigned long long>(links),
                    directories_.size(), static_cast<unsigned long long>(failures),
                    static_cast<unsigned long long>(nameBytes),
                    static_cast<unsigned long long>(pathBytes),
                    static_cast<unsigned long long>(sum));
    }

private:
    bool next(Directory& directory) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!queue_.empty()) {
                directory = std::move(queue_.front());
                queue_.pop_front();
                ++busy_;
                return true;
            }
            if (busy_ == 0) return false;
            ready_.wait(lock);
        }
    }

    void done(std::vector<std::string>& found) {
        std::lock_guard lock(mutex_);
        for (std::string& path : found) {
            queue_.push_back({path, static_cast<std::uint32_t>(directories_.size())});
            directories_.push_back(std::move(path));
        }
        --busy_;
        if (!found.empty() || busy_ == 0) ready_.notify_all();
        found.clear();
    }

    void work(Kept& kept) {
        alignas(8) static thread_local char buffer[32768];
        std::vector<std::string> found;
        for (Directory directory; next(directory); done(found)) {
            const int fd = ::open(directory.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                ++kept.failures;
                continue;
            }
            for (ssize_t got; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    look(fd, directory, entry->d_name, entry->d_type, kept, found);
                }
            ::close(fd);
        }
    }

    void look(int fd, const Directory& directory, const char* name, unsigned char type, Kept& kept,
              std::vector<std::string>& found) {
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) return;
        constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME;
        struct statx st {};
        const bool link = type == DT_LNK;
        if (::statx(fd, name, link ? 0 : AT_SYMLINK_NOFOLLOW, mask, &st) != 0) return;
        if (S_ISDIR(st.stx_mode)) {
            if (!link && st.stx_dev_major == device_.first && st.stx_dev_minor == device_.second)
                found.push_back(directory.path + "/" + name);
            return;
        }
        if (!S_ISREG(st.stx_mode)) return;
        kept.links += link;
        FileRecord record;
        record.directory = directory.number;
        record.nameAt = static_cast<std::uint32_t>(kept.names.size());
        record.size = st.stx_size;
        record.mtime = st.stx_mtime.tv_sec;
        record.mode = st.stx_mode;
        kept.names.append(name);
        kept.names.push_back(0);
        kept.files.push_back(record);
    }

    std::pair<std::uint32_t, std::uint32_t> device_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Directory> queue_;
    std::vector<std::string> directories_;
    unsigned busy_ = 0;
    std::vector<Kept> kept_;
};

} // namespace

int main(int argc, char** argv) {
    unsigned threads = 1;
    const char* root = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (argv[i][0] != '-' && root == nullptr)
            root = argv[i];
        else
            root = nullptr, i = argc;
    }
    if (root == nullptr || threads == 0 || threads > 256) {
        std::fprintf(stderr, "usage: floor_walk [--threads N] TREE\n");
        return 2;
    }
    Walk walk(root);
    walk.run(threads);
    walk.report();
    return 0;
}
