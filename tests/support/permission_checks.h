#pragma once
// For tests run as root (as CI runs them): while a PermissionChecks lives, the host checks file
// permissions for this process as for any user, so that a directory without read permission
// cannot be read. Root's overrides leave the effective capabilities and come back at the end.

#include <cstdint>

namespace snt::test {

class PermissionChecks {
public:
    PermissionChecks();
    ~PermissionChecks();
    PermissionChecks(const PermissionChecks&) = delete;
    PermissionChecks& operator=(const PermissionChecks&) = delete;

    // False when the overrides could not be dropped: the process keeps them.
    bool inForce() const { return inForce_; }

private:
    bool inForce_ = false;
    bool dropped_ = false;
    std::uint32_t savedEffective_ = 0;
};

} // namespace snt::test
