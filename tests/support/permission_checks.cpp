/*
 * Takes the override bits out of the calling thread's effective capabilities and puts the saved
 * word back in the destructor, leaving the permitted set alone, because only a bit still permitted
 * can be raised again.
 */
#include "support/permission_checks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace snt::test {

namespace {

// The overrides of the file permission checks: writing and reading anything, searching and
// listing any directory.
constexpr std::uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 splits each set over two 32-bit words, so the kernel fills two elements; both override
// bits are in the first.
bool capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionChecks::PermissionChecks() {
    __user_cap_data_struct data[2]{};
    if (!capabilities(data)) return;
    savedEffective_ = data[0].effective;
    if ((data[0].effective & overrides) == 0) {
        // dropped_ stays false here, so the destructor changes nothing.
        inForce_ = true; // nothing to drop
        return;
    }
    data[0].effective &= ~overrides;
    dropped_ = setCapabilities(data);
    inForce_ = dropped_;
}

PermissionChecks::~PermissionChecks() {
    if (!dropped_) return;
    __user_cap_data_struct data[2]{};
    if (!capabilities(data)) return;
    data[0].effective = savedEffective_;
    setCapabilities(data);
}

} // namespace snt::test
