/*
 * Binds the window fields that viewing and printing the report share with the screens, one
 * variable for each.
 */
#include "report/report_output.h"

#include "screen/bound_variable.h"

namespace snt {

ReportOutputState::ReportOutputState(BoundVariables& variables) {
    variables.bind(BoundVariable::ViewerStartError, viewerStartError);
    variables.bind(BoundVariable::ViewerName, viewerName);
    variables.bind(BoundVariable::PrinterChoice, printerChoice);
}

} // namespace snt
