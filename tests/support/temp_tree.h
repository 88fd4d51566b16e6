#pragma once
// A real temporary directory for tests of the DOS layer, removed with everything in it.

#include <cstdint>
#include <string>
#include <vector>

namespace snt::test {

class TempTree {
public:
    // Under /tmp; a tree of many thousands of entries is made faster in memory, under /dev/shm.
    explicit TempTree(const std::string& base = "/tmp");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void makeDirectory(const std::string& relative) const;
    void writeFile(const std::string& relative, const std::string& content = "") const;
    std::string readFile(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void remove(const std::string& relative) const;
    // The file's modification time, seconds since the epoch.
    void setModified(const std::string& relative, std::int64_t seconds) const;
    void makeReadOnly(const std::string& relative) const;
    void makeFifo(const std::string& relative) const;
    void makeSymlink(const std::string& target, const std::string& relative) const;
    // A sparse file of the given size.
    void makeSparse(const std::string& relative, std::uint64_t size) const;
    std::vector<std::string> list(const std::string& relative = "") const;

private:
    std::string root_;
};

// Waits until an entry made next is born later than every entry made so far, so that where short
// names meet the test knows which entry is the older: file systems take birth times from a clock
// that moves a few milliseconds at a time.
void waitForLaterBirth();

// Seconds since the epoch of a local time, for setModified.
std::int64_t localTime(int year, int month, int day, int hour, int minute);

} // namespace snt::test
