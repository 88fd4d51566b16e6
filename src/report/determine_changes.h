#pragma once
// Determine Drive Changes (main menu D): the dialog, its checks, the pick of the older tracker
// file, a fresh drive scan (or a second tracker file), the report, the optional save of the scan,
// then the report in the viewer and on the printer.

#include <array>
#include <chrono>
#include <cstdint>

namespace snt {

class Bios;
class BoundVariables;
class Dos;
class MessageLines;
class RecordTables;
class ScreenEngine;
struct ChangeReport;
struct Configuration;
struct CreateDialogFields;
struct ReportOutputState;
struct ScanState;
struct TrackerLists;

// The variables of the command's windows, which keep their texts for the whole run. Each is a
// field text: the characters, a terminator byte and the length byte.
struct DriveChangesFields {
    // Binds the windows' fields; the texts start blank.
    explicit DriveChangesFields(BoundVariables& variables);
    DriveChangesFields(const DriveChangesFields&) = delete;
    DriveChangesFields& operator=(const DriveChangesFields&) = delete;

    // The dialog, screen 00321.
    std::array<std::uint8_t, 38 + 2> scanDirectory{};
    std::array<std::uint8_t, 8 + 2> pcName{};
    std::array<std::uint8_t, 38 + 2> reportFile{};
    std::array<std::uint8_t, 1 + 2> scanDrivesNow{};
    std::array<std::uint8_t, 1 + 2> executablesOnlyAnswer{};
    std::array<std::uint8_t, 1 + 2> saveScanAnswer{};
    std::array<std::uint8_t, 9 + 2> newTrackerName{};
    // The report file exists: screen 00322.
    std::array<std::uint8_t, 45 + 2> existingReportFile{};
    std::array<std::uint8_t, 1 + 2> replaceReportAnswer{};
    // Shown while the drives are scanned: screen 00324.
    std::array<std::uint8_t, 13 + 2> scanningTrackerName{};
    std::array<std::uint8_t, 13 + 2> scanningTrackerNote{};
};

// What the command touches: the whole road of one comparison, from its dialog to the printer.
struct DriveChangesContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    // The directories, the PC name and the report options; the viewer's name, and the dialog
    // that corrects it when the viewer is not found.
    Configuration& configuration;
    DriveChangesFields& fields;
    // The questions of the check of the save's new tracker file.
    CreateDialogFields& createDialog;
    ChangeReport& report;
    ScanState& scan;
    TrackerLists& lists;
    ReportOutputState& output;
    // How often the scan and the report look at the keyboard for Escape (StopSignal).
    std::chrono::nanoseconds escapeCheckInterval{};
};

// Main menu item D.
void determineDriveChanges(const DriveChangesContext& context);

} // namespace snt
