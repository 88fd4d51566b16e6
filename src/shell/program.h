#pragma once
// The program-wide state: one object per subsystem, made fresh for every run (and every test).

#include "config/configuration_file.h"
#include "report/change_report.h"
#include "report/determine_changes.h"
#include "report/report_output.h"
#include "screen/bound_variable.h"
#include "screen/message_lines.h"
#include "screen/orderly_stop.h"
#include "screen/screen_engine.h"
#include "shell/command_line.h"
#include "shell/critical_error_handler.h"
#include "shell/main_menu.h"
#include "shell/platform/bios.h"
#include "shell/platform/dos.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/machine_settings.h"
#include "shell/program_flags.h"
#include "tracker/create_tracker.h"
#include "tracker/record_table.h"
#include "tracker/scan_state.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_list.h"

namespace snt {

struct Program {
    explicit Program(MachineSettings settings) : dos(settings), bios(settings, dos) {
        variables.bind(BoundVariable::MainMenuChoice, menu.choice);
        variables.bind(BoundVariable::ExitAnswer, menu.exitAnswer);
        variables.bind(BoundVariable::CriticalErrorLine, criticalError.errorLine);
        variables.bind(BoundVariable::CriticalErrorChoice, criticalError.choice);
    }

    Dos dos;
    // The screen stays in memory until the run takes the terminal.
    Bios bios;
    // The state shared by all record tables; its guard failures stop the program with code 0.
    RecordTables recordTables{
        dos, [this](std::uint16_t notice) { orderlyStop(screen, dos, notice, exitNormal); }};
    // The variables screen fields are bound to, and the display engine that shows every window.
    BoundVariables variables;
    ScreenEngine screen{bios, variables, recordTables};
    MessageLines messages{screen, variables};
    // SNT.CFG in memory, its derived options and the configuration dialog's fields.
    Configuration configuration{variables};
    // The comparison Determine Drive Changes prepares and the report progress window's fields.
    ChangeReport report{variables};
    // The viewer's last exit code and the windows of viewing and printing the report.
    ReportOutputState reportOutput{variables};
    // The Determine Drive Changes dialog and its windows, which keep their texts for the run.
    DriveChangesFields driveChanges{variables};
    ProgramFlags flags;
    // How often a scan or a report looks at the keyboard for Escape (tracker/stop_signal.h); a
    // test sets 0 to have every check point look.
    std::chrono::nanoseconds escapeCheckInterval = StopSignal::usualInterval;
    CommandLine commandLine;
    MainMenuAnswers menu;
    CriticalErrorWindow criticalError;
    // The tables of the drive scan and everything else one scan works with.
    ScanState scan{variables};
    // The Create Tracker File dialog and its questions.
    CreateDialogFields createDialog{variables};
    // The three tracker file lists (Determine Drive Changes, its second pick, Erase).
    TrackerLists trackerLists{variables};
};

} // namespace snt
