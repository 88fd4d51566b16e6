#include "tracker/tracker_lock.h"

#include "shell/platform/break_checking.h"
#include "shell/platform/dos.h"

namespace snt {

namespace {

// A run that meets a lock file just deleted by the run before (which is done) opens it again, or
// makes it anew; as many runs coming and going as this count is as good as a busy directory.
constexpr int attempts = 8;

} // namespace

std::string trackerBusyMessage(std::string_view directory) {
    // The message line holds 78 characters: the directory is named when it fits.
    std::string message =
        " Another Scan Is Writing In " + std::string(directory) + " Now. Retry Later.";
    if (message.size() > 78)
        message = " Another Scan Is Writing In This Tracker Directory Now. Retry Later.";
    return message;
}

TrackerLock TrackerDirectoryLock::take(std::string_view directory) {
    release();
    const std::string path = std::string(directory) + std::string(trackerLockName);
    // The lock file, its lock and its mark come together: a signal between them would leave the
    // file behind, or delete one another run holds.
    BreakCheckingOff held(dos_);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        DosResult<std::uint16_t> opened = dos_.createNewFile(path);
        if (opened.error == dos_error::fileExists)
            opened = dos_.openFile(path, open_mode::readWrite);
        // Deleted between the look and the open by the run that held it: once more.
        if (opened.error == dos_error::fileNotFound) continue;
        if (opened.carry()) return TrackerLock::Failed;
        const DosStatus locked = dos_.lockFileRegion(opened.value, 0, 1);
        if (locked.ok()) {
            handle_ = opened.value;
            path_ = path;
            // Deleted by DOS, the lock still held, if the program ends before it lets it go.
            dos_.markTemporary(path_);
            return TrackerLock::Taken;
        }
        dos_.closeFile(opened.value);
        if (locked.error == dos_error::lockViolation) return TrackerLock::Busy;
        // The run that held it deleted it after this one opened it: once more.
        if (locked.error != dos_error::fileNotFound) return TrackerLock::Failed;
    }
    return TrackerLock::Busy;
}

void TrackerDirectoryLock::release() {
    if (handle_ == 0) return;
    BreakCheckingOff held(dos_);
    // Deleted first: a run that opened it meanwhile finds its lock on a file without a name, and
    // opens the one of the name, which the next run makes.
    // One that cannot be deleted stays, unmarked: at the program's end it may be another's.
    if (dos_.deleteFile(path_).carry()) dos_.unmarkTemporary(path_);
    dos_.unlockFileRegion(handle_, 0, 1);
    dos_.closeFile(handle_);
    handle_ = 0;
}

} // namespace snt
