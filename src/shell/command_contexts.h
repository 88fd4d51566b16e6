#pragma once
// The shell owns the program's state and hands each command the parts it uses: for every command
// a context of references (and the values of the configuration and the command line it reads),
// built from the program when the command starts.

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
#include "report/change_comparison.h"
#include "report/daily_report.h"
#include "report/determine_changes.h"
#include "report/report_file.h"
#include "report/report_printer.h"
#include "report/report_viewer.h"
#include "shell/program.h"
#include "tracker/create_tracker.h"
#include "tracker/drive_scan.h"
#include "tracker/erase_command.h"
#include "tracker/tracker_file.h"
#include "tracker/tracker_list.h"

namespace snt {

ConfigurationDialogContext configurationDialogContext(Program& program);
ConfigurationLoadContext configurationLoadContext(Program& program);

CreateTrackerContext createTrackerContext(Program& program);
CreateCheckContext createCheckContext(Program& program);
EraseContext eraseContext(Program& program);
// The scan of a command that owns `stop`, with the configured drive lists.
ScanContext scanContext(Program& program, StopSignal& stop);
TrackerFileContext trackerFileContext(Program& program);
SaveScanContext saveScanContext(Program& program);
TrackerListContext trackerListContext(Program& program);

DriveChangesContext driveChangesContext(Program& program);
// The comparison and the report of a command that owns `stop`.
ComparisonContext comparisonContext(Program& program, const StopSignal& stop);
ReportContext reportContext(Program& program, StopSignal& stop);
DailyReportContext dailyReportContext(Program& program, StopSignal& stop);
ViewerContext viewerContext(Program& program);
PrinterContext printerContext(Program& program);

} // namespace snt
