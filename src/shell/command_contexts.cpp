#include "shell/command_contexts.h"

namespace snt {

ConfigurationDialogContext configurationDialogContext(Program& program) {
    return {program.dos, program.screen, program.messages, program.configuration};
}

ConfigurationLoadContext configurationLoadContext(Program& program) {
    return {program.dos,      program.bios,          program.screen,
            program.messages, program.configuration, program.commandLine.given(optionScan)};
}

CreateTrackerContext createTrackerContext(Program& program) {
    const ConfigurationRecord& record = program.configuration.record;
    return {program.dos,
            program.bios,
            program.screen,
            program.messages,
            program.recordTables,
            program.scan,
            program.createDialog,
            std::string(record.text(ConfigField::ScanDirectory)),
            std::string(record.text(ConfigField::PcName)),
            std::string(record.text(ConfigField::IncludeDrives)),
            std::string(record.text(ConfigField::ExcludeDrives)),
            program.configuration.configurationOpened != 0,
            program.escapeCheckInterval};
}

CreateCheckContext createCheckContext(Program& program) {
    return {program.dos, program.screen, program.messages, program.createDialog,
            program.flags.unattendedMode != 0};
}

EraseContext eraseContext(Program& program) {
    const ConfigurationRecord& record = program.configuration.record;
    return {program.dos,
            program.screen,
            program.messages,
            program.recordTables,
            program.trackerLists,
            std::string(record.text(ConfigField::ScanDirectory)),
            std::string(record.text(ConfigField::PcName)),
            program.variables.bytes(BoundVariable::ChangesScanDirectory),
            program.variables.bytes(BoundVariable::ChangesPcName)};
}

ScanContext scanContext(Program& program, StopSignal& stop) {
    const ConfigurationRecord& record = program.configuration.record;
    return {program.dos,
            program.screen,
            program.messages,
            program.recordTables,
            program.scan,
            stop,
            record.text(ConfigField::IncludeDrives),
            record.text(ConfigField::ExcludeDrives),
            program.flags.quietMode != 0};
}

TrackerFileContext trackerFileContext(Program& program) {
    return {program.dos, program.screen, program.messages, program.recordTables};
}

SaveScanContext saveScanContext(Program& program) {
    return {program.dos,          program.screen, program.messages,
            program.recordTables, program.scan,   program.flags.unattendedMode != 0};
}

TrackerListContext trackerListContext(Program& program) {
    return {program.dos, program.screen, program.recordTables, program.trackerLists};
}

DriveChangesContext driveChangesContext(Program& program) {
    return {program.dos,
            program.bios,
            program.screen,
            program.messages,
            program.recordTables,
            program.configuration,
            program.driveChanges,
            program.createDialog,
            program.report,
            program.scan,
            program.trackerLists,
            program.reportOutput,
            program.escapeCheckInterval};
}

ComparisonContext comparisonContext(Program& program, const StopSignal& stop) {
    return {program.dos, program.messages, program.report.comparison, stop};
}

ReportContext reportContext(Program& program, StopSignal& stop) {
    return {program.dos,
            program.bios,
            program.screen,
            program.messages,
            program.report,
            program.configuration.options,
            stop};
}

DailyReportContext dailyReportContext(Program& program, StopSignal& stop) {
    return {program.dos,      program.bios,         program.screen,
            program.messages, program.recordTables, program.configuration,
            program.report,   program.scan,         stop};
}

ViewerContext viewerContext(Program& program) {
    return {program.dos,      program.bios,          program.screen,
            program.messages, program.configuration, program.reportOutput};
}

PrinterContext printerContext(Program& program) {
    return {program.dos, program.bios, program.screen, program.reportOutput};
}

} // namespace snt
