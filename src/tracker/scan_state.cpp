#include "tracker/scan_state.h"

#include "screen/bound_variable.h"
#include "screen/field_text.h"

namespace snt {

ScanState::ScanState(BoundVariables& variables) {
    bindBlankFieldText(variables, BoundVariable::ScanProgressPath, progressPath);
    // A number field: its 16-bit value, then the text it is shown as.
    setFieldText(std::span<std::uint8_t>(directoryCount).subspan(2), "");
    variables.bind(BoundVariable::ScanDirectoryCount, directoryCount);
    bindBlankFieldText(variables, BoundVariable::DirectoryListLine, directoryListLine);
    variables.bindTable(BoundVariable::DirectoryTable, &directoryTable);
}

} // namespace snt
