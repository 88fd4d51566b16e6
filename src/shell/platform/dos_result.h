#pragma once
// The results of DOS calls: a value and the carry flag, which is set exactly when an error code is.

#include <cstdint>

namespace snt {

// DOS error codes (AX after a call that returned with carry set).
namespace dos_error {
inline constexpr std::uint16_t none = 0x00;
inline constexpr std::uint16_t invalidFunction = 0x01;
inline constexpr std::uint16_t fileNotFound = 0x02;
inline constexpr std::uint16_t pathNotFound = 0x03;
inline constexpr std::uint16_t tooManyOpenFiles = 0x04;
inline constexpr std::uint16_t accessDenied = 0x05;
inline constexpr std::uint16_t invalidHandle = 0x06;
inline constexpr std::uint16_t insufficientMemory = 0x08;
inline constexpr std::uint16_t invalidMemoryBlock = 0x09;
inline constexpr std::uint16_t invalidEnvironment = 0x0A;
inline constexpr std::uint16_t invalidFormat = 0x0B;
inline constexpr std::uint16_t invalidAccessCode = 0x0C;
inline constexpr std::uint16_t invalidDrive = 0x0F;
inline constexpr std::uint16_t notSameDevice = 0x11;
inline constexpr std::uint16_t noMoreFiles = 0x12;
// Another open of the file holds a lock on the region (5Ch).
inline constexpr std::uint16_t lockViolation = 0x21;
// A file of the name is there already: for 5Bh, anything of the name; for the other calls, on
// the host, a file whose name DOS sees under another (its name clashes with one that differs
// only in case, so both have aliases).
inline constexpr std::uint16_t fileExists = 0x50;
// What a call returns after the critical-error handler answered Fail.
inline constexpr std::uint16_t failedOnCriticalError = 0x53;
} // namespace dos_error

struct DosStatus {
    std::uint16_t error = dos_error::none;

    bool carry() const { return error != dos_error::none; }
    bool ok() const { return error == dos_error::none; }
};

template <class T> struct DosResult {
    T value{};
    std::uint16_t error = dos_error::none;

    bool carry() const { return error != dos_error::none; }
    bool ok() const { return error == dos_error::none; }
};

template <class T> DosResult<T> dosFailure(std::uint16_t error) {
    DosResult<T> result;
    result.error = error;
    return result;
}

template <class T> DosResult<T> dosSuccess(T value) {
    DosResult<T> result;
    result.value = value;
    return result;
}

} // namespace snt
