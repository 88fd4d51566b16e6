#include "shell/platform/pending_file.h"

#include "shell/platform/break_checking.h"

namespace snt {

std::string temporaryNameBeside(std::string_view path) {
    const std::size_t nameStart = path.find_last_of("\\:") + 1; // npos + 1 is 0
    const std::size_t dot = path.find('.', nameStart);
    return std::string(path.substr(0, dot)) + ".$$$";
}

DosStatus PendingFile::created(DosResult<std::uint16_t> result, std::string path) {
    if (result.carry()) return DosStatus{result.error};
    handle_ = result.value;
    temporaryPath_ = std::move(path);
    exists_ = true;
    // Deleted by DOS if the program ends before the file takes its name.
    dos_.markTemporary(temporaryPath_);
    return DosStatus{};
}

// The file and its mark come together: a signal between them would leave the file behind.
DosStatus PendingFile::createBeside(std::string_view path) {
    discard();
    std::string temporary = temporaryNameBeside(path);
    dos_.deleteFile(temporary); // left by a run cut off, if it is there
    BreakCheckingOff held(dos_);
    DosResult<std::uint16_t> made = dos_.createNewFile(temporary);
    return created(made, std::move(temporary));
}

DosStatus PendingFile::createUnique(std::string_view path) {
    discard();
    const std::size_t nameStart = path.find_last_of("\\:") + 1; // npos + 1 is 0
    BreakCheckingOff held(dos_);
    DosResult<TemporaryFile> made = dos_.createTemporaryFile(path.substr(0, nameStart));
    if (made.carry()) return DosStatus{made.error};
    return created(dosSuccess(made.value.handle), std::move(made.value.path));
}

bool PendingFile::commit() {
    if (handle_ == 0) return false;
    const bool committed = dos_.commitFile(handle_).ok();
    // A close that fails may have lost bytes held back by the system.
    const bool closed = dos_.closeFile(handle_).ok();
    handle_ = 0;
    if (committed && closed) return true;
    discard();
    return false;
}

DosStatus PendingFile::giveName(std::string_view path) {
    if (!exists_ || handle_ != 0) return DosStatus{dos_error::invalidHandle};
    BreakCheckingOff held(dos_); // the rename and the mark it lets go
    DosStatus renamed = dos_.renameFile(temporaryPath_, path);
    if (renamed.ok())
        exists_ = false;
    else
        discard();
    return renamed;
}

void PendingFile::discard() {
    if (handle_ != 0) dos_.closeFile(handle_);
    handle_ = 0;
    if (exists_) dos_.deleteFile(temporaryPath_);
    exists_ = false;
}

} // namespace snt
