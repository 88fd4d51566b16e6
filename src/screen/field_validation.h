#pragma once
// The checks a text or output field passes when it is left forward: the number form and size of a
// Numeric entry, the trimming of a text entry, Required, then the options in list order. The
// first check that fails names its message screen; the checks may already have changed the
// variable (trimming, upper case), as the user then sees.

#include <optional>
#include <span>

#include "screen/screen_record.h"
#include "screen/screens.h"

namespace snt {

// Nothing when the field passes; else the message screen of the first failing check.
std::optional<Screen> checkField(const FieldDescriptor& field, const OptionList& options,
                                 std::span<std::uint8_t> variable);

} // namespace snt
