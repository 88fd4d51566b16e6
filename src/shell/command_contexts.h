#pragma once
// The shell owns the program's state and hands each command the parts it uses: for every command
// a context of references (and the values of the configuration and the command line it reads),
// built from the program when the command starts.

#include "config/configuration_dialog.h"
#include "config/configuration_file.h"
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

} // namespace snt
