/*
 * Keeps one slot per variable, indexed by its enum number, holding either a byte pointer with a
 * size or a table pointer. Owners fill the slots through the bind calls, and lookups hand back
 * views into the owners' storage, which must stay alive while it is bound.
 */
#include "screen/bound_variable.h"

namespace snt {

bool BoundVariables::bind(BoundVariable variable, std::span<std::uint8_t> bytes) {
    const BoundVariableInfo* info = boundVariableInfo(static_cast<std::uint16_t>(variable));
    // None has a FieldText entry of length 0, so without its own test it would be bound as a
    // two-byte variable.
    if (info == nullptr || variable == BoundVariable::None ||
        info->layout == VariableLayout::RecordTable)
        return false;
    const std::size_t size = variableByteSize(info->layout, info->length);
    if (bytes.size() < size) return false;
    // The size kept is the layout's, not the span's: an 8-cell FieldText given 20 bytes is later
    // seen as 10.
    entries_[static_cast<std::size_t>(variable)] = Entry{bytes.data(), size, nullptr};
    return true;
}

bool BoundVariables::bindTable(BoundVariable variable, RecordTable* table) {
    const BoundVariableInfo* info = boundVariableInfo(static_cast<std::uint16_t>(variable));
    if (info == nullptr || info->layout != VariableLayout::RecordTable) return false;
    entries_[static_cast<std::size_t>(variable)] = Entry{nullptr, 0, table};
    return true;
}

std::span<std::uint8_t> BoundVariables::bytes(std::uint16_t ref) const {
    if (ref == 0 || ref >= entries_.size()) return {};
    const Entry& entry = entries_[ref];
    if (entry.data == nullptr) return {};
    return {entry.data, entry.size};
}

std::span<std::uint8_t> BoundVariables::bytes(BoundVariable variable) const {
    return bytes(static_cast<std::uint16_t>(variable));
}

RecordTable* BoundVariables::table(std::uint16_t ref) const {
    if (ref == 0 || ref >= entries_.size()) return nullptr;
    return entries_[ref].table;
}

RecordTable* BoundVariables::table(BoundVariable variable) const {
    return table(static_cast<std::uint16_t>(variable));
}

} // namespace snt
