#pragma once
// A file written under a temporary name in its own directory, which takes its name only once it
// is whole and on the disk: a write that fails or falls short (a full disk), a stop or a signal
// part way leaves the file of that name as it was, and nothing half-written under a name the user
// knows. The steps are calls of their own, so that a writer may do something between them (the
// unattended scan deletes old tracker files once today's is on the disk, before it names it):
//   1. create the temporary file (createBeside or createUnique), then write through handle();
//   2. commit: the data on the disk (DOS 68h), the file closed;
//   3. giveName: the rename in one step (56h), which puts the new name on the disk as well.
// A pending file that never got its name is deleted when the object goes, and by DOS when the
// program ends before that (a stop, a signal).

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/platform/dos.h"

namespace snt {

// The temporary name beside a file: the same name with the extension $$$ (C:\SNT\D930504.SNT
// gives C:\SNT\D930504.$$$).
std::string temporaryNameBeside(std::string_view path);

class PendingFile {
public:
    explicit PendingFile(Dos& dos) : dos_(dos) {}
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file beside `path` (temporaryNameBeside), as a new file. A file of
    // that name is one that a run cut off left behind, and is deleted first: only a caller that
    // holds the directory's lock may do this, since no other run then writes there.
    DosStatus createBeside(std::string_view path);
    // Creates the temporary file under a name of its own (DOS 5Ah) in the directory of `path`:
    // for a directory in which another run may be writing at the same time.
    DosStatus createUnique(std::string_view path);

    std::uint16_t handle() const { return handle_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // The bytes written on the disk, and the file closed. False when either failed: the file is
    // then deleted.
    bool commit();
    // Gives the committed file the name `path` in one step, replacing a file of that name; the
    // name is on the disk when it returns. On failure the temporary file is deleted.
    DosStatus giveName(std::string_view path);
    // Closes and deletes the temporary file, if there is one that has not taken its name.
    void discard();

private:
    DosStatus created(DosResult<std::uint16_t> result, std::string path);

    Dos& dos_;
    std::string temporaryPath_;
    std::uint16_t handle_ = 0; // open until committed
    bool exists_ = false;      // on the disk under its temporary name
};

} // namespace snt
