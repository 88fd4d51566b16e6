/*
 * Makes a uniquely named directory, lets tests fill and inspect it by relative path, and removes
 * its contents and itself in the destructor. The helpers that change the tree check their result
 * with ASSERT, which marks the test failed but returns only from the helper, so the calling test
 * runs on. readFile, exists and list report a missing entry through their result instead.
 */
#include "support/temp_tree.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace snt::test {

TempTree::TempTree(const std::string& base) {
    std::string pattern = base + "/snt-test-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr && base != "/tmp") {
        pattern = "/tmp/snt-test-XXXXXX"; // no such base on this machine
        made = ::mkdtemp(pattern.data());
    }
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = made != nullptr ? made : "/tmp";
}

// The second walk goes depth first, because remove takes a directory only once it is empty.
// FTW_PHYS keeps both walks from following symbolic links out of the tree.
TempTree::~TempTree() {
    // Give write permission back first, so that read-only entries go too.
    ::nftw(
        root_.c_str(),
        [](const char* path, const struct stat* st, int type, FTW*) {
            // chmod follows a symbolic link, so links are passed over: otherwise the mode of
            // whatever they point to would change.
            if (type != FTW_SL) ::chmod(path, st->st_mode | S_IWUSR | S_IRUSR | S_IXUSR);
            return 0;
        },
        16, FTW_PHYS);
    ::nftw(
        root_.c_str(),
        [](const char* path, const struct stat*, int, FTW*) {
            // An entry that another process removed meanwhile must not stop the walk.
            ::remove(path);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void TempTree::makeDirectory(const std::string& relative) const {
    ASSERT_EQ(::mkdir(path(relative).c_str(), 0755), 0) << relative;
}

void TempTree::writeFile(const std::string& relative, const std::string& content) const {
    std::ofstream out(path(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
}

std::string TempTree::readFile(const std::string& relative) const {
    // A missing file reads as an empty string, just as an empty file does; exists tells them
    // apart.
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempTree::exists(const std::string& relative) const {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link whose target is missing still counts as
    // existing.
    return ::lstat(path(relative).c_str(), &st) == 0;
}

void TempTree::remove(const std::string& relative) const {
    ASSERT_EQ(::remove(path(relative).c_str()), 0) << relative;
}

void TempTree::setModified(const std::string& relative, std::int64_t seconds) const {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0) << relative;
}

void TempTree::makeReadOnly(const std::string& relative) const {
    ASSERT_EQ(::chmod(path(relative).c_str(), 0444), 0) << relative;
}

void TempTree::makeFifo(const std::string& relative) const {
    ASSERT_EQ(::mkfifo(path(relative).c_str(), 0644), 0) << relative;
}

void TempTree::makeSymlink(const std::string& target, const std::string& relative) const {
    ASSERT_EQ(::symlink(target.c_str(), path(relative).c_str()), 0) << relative;
}

void TempTree::makeSparse(const std::string& relative, std::uint64_t size) const {
    int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << relative;
    // Extending the empty file by length alone writes no data, so even a huge size needs hardly
    // any space where the file system supports holes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << relative;
    ::close(fd);
}

// Names come in the order readdir gives them, which is not sorted.
std::vector<std::string> TempTree::list(const std::string& relative) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(relative.empty() ? root_.c_str() : path(relative).c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::int64_t localTime(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0: May 1993 is stored as 93 and 4.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // With -1, mktime itself works out whether daylight saving time applies at that date.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

void waitForLaterBirth() {
    // The coarse clock moves once a tick, at most 10 ms at the slowest kernel tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

} // namespace snt::test
