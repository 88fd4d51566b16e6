#pragma once
// One run at a time writes in a tracker directory. Every writer of tracker files (Create Tracker
// File, the save of Determine Drive Changes, the unattended scan) takes the directory's lock once
// its scan is done and keeps it until its file has its name: a second run that meets it says that
// another scan is writing there, and writes nothing. The lock is DOS's lock of a region (5Ch) on
// the first byte of the file SNT.LCK in the directory; the system lets it go when the program
// ends, however it ends, so a run that was killed never leaves the directory locked. The file is
// deleted while the lock is still held, so the directory keeps nothing of it after a run.
//
// Why after the scan, not before it (which would spare a second run a scan for nothing when runs
// meet): a lock file there during the scan is recorded by it, when the tracker directory lies on
// a scanned drive, and every later comparison would then report it missing or changed. A lock of
// the directory itself would leave no file, but is not one that every host file system gives (a
// lock over the network needs a file open for writing, which a directory never is). Runs meet
// rarely; reports are read every day.

#include <cstdint>
#include <string>
#include <string_view>

namespace snt {

class Dos;

inline constexpr std::string_view trackerLockName = "SNT.LCK";

enum class TrackerLock : std::uint8_t {
    Taken,
    Busy,   // another run holds it
    Failed, // the lock file cannot be made or opened there (the message for it is the caller's)
};

// The message line's words for a directory another run writes in.
std::string trackerBusyMessage(std::string_view directory);

class TrackerDirectoryLock {
public:
    explicit TrackerDirectoryLock(Dos& dos) : dos_(dos) {}
    ~TrackerDirectoryLock() { release(); }
    TrackerDirectoryLock(const TrackerDirectoryLock&) = delete;
    TrackerDirectoryLock& operator=(const TrackerDirectoryLock&) = delete;

    // Takes the lock of `directory` (ending with "\"); a lock held already is let go first.
    TrackerLock take(std::string_view directory);
    bool held() const { return handle_ != 0; }
    // Deletes the lock file and lets the lock go; nothing when none is held.
    void release();

private:
    Dos& dos_;
    std::string path_;
    std::uint16_t handle_ = 0;
};

} // namespace snt
