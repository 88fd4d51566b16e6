#pragma once
// The state of change detection and reporting for the whole run: the comparison the Determine
// Drive Changes command prepares, and the variables of the report progress window.

#include "report/change_comparison.h"
#include "report/report_file.h"

namespace snt {

struct ChangeReport {
    explicit ChangeReport(BoundVariables& variables) : progress(variables) {}

    ChangeComparison comparison;
    ReportProgressFields progress;
};

} // namespace snt
