// Memory blocks of 16-byte paragraphs from the host heap, within SNT_MEMORY when it is set.

#include <new>

#include "shell/platform/dos.h"

namespace snt {

DosResult<std::uint16_t> Dos::allocateMemory(std::uint16_t paragraphs) {
    if (settings_.memoryLimitKiB &&
        (paragraphsInUse_ + paragraphs) * 16 > *settings_.memoryLimitKiB * 1024)
        return dosFailure<std::uint16_t>(dos_error::insufficientMemory);
    // A segment names the block; segments are 16 bits, so at most 65,535 blocks live at once.
    if (memory_.size() >= 0xFFFF) return dosFailure<std::uint16_t>(dos_error::insufficientMemory);
    while (nextSegment_ == 0 || memory_.count(nextSegment_) != 0)
        ++nextSegment_;
    std::uint8_t* bytes = new (std::nothrow) std::uint8_t[std::size_t{paragraphs} * 16 + 1]();
    if (bytes == nullptr) return dosFailure<std::uint16_t>(dos_error::insufficientMemory);
    std::uint16_t segment = nextSegment_++;
    memory_[segment] = MemoryBlock{std::unique_ptr<std::uint8_t[]>(bytes), paragraphs};
    paragraphsInUse_ += paragraphs;
    return dosSuccess(segment);
}

DosStatus Dos::freeMemory(std::uint16_t segment) {
    auto block = memory_.find(segment);
    if (block == memory_.end()) return DosStatus{dos_error::invalidMemoryBlock};
    paragraphsInUse_ -= block->second.paragraphs;
    memory_.erase(block);
    return DosStatus{};
}

std::uint8_t* Dos::memoryAt(std::uint16_t segment) {
    auto block = memory_.find(segment);
    return block == memory_.end() ? nullptr : block->second.bytes.get();
}

} // namespace snt
