#include "tracker/scan_state.h"

#include <algorithm>

#include "screen/bound_variable.h"

namespace snt {

namespace {

// Spaces, the terminator byte and the length byte of a field text of `length` characters that
// starts at `text`.
void blankFieldText(std::uint8_t* text, std::uint8_t length) {
    std::fill(text, text + length, std::uint8_t{' '});
    text[length] = 0;
    text[length + 1] = length;
}

} // namespace

ScanState::ScanState(BoundVariables& variables) {
    blankFieldText(progressPath.data(), 32);
    blankFieldText(directoryCount.data() + 2, 6);
    blankFieldText(directoryListLine.data(), 80);
    variables.bind(BoundVariable::ScanProgressPath, progressPath);
    variables.bind(BoundVariable::ScanDirectoryCount, directoryCount);
    variables.bind(BoundVariable::DirectoryListLine, directoryListLine);
    variables.bindTable(BoundVariable::DirectoryTable, &directoryTable);
}

} // namespace snt
