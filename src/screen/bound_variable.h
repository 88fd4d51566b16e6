#pragma once
// The program variables that screen fields are bound to, decided here once for the screen
// sources, their compiler and the display engine.
//
// A field's 16-bit `dataRef` (text and output fields, and the record table of a table list) and
// `resultRef` (list fields) hold a `BoundVariable` value; 0 means "none". The screen compiler reads
// the table below to turn the names written in the screen sources into these values and checks
// that each field is as long as the variable it is bound to. At run time a `BoundVariables` object,
// filled by the subsystems that own the variables, resolves a value to the variable's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace snt {

class RecordTable;

enum class BoundVariable : std::uint16_t {
    None = 0,
    // Main menu and exit question.
    MainMenuChoice,
    ExitAnswer,
    // Message and notice lines.
    MessageText,
    NoticeText,
    // Critical-error window.
    CriticalErrorLine,
    CriticalErrorChoice,
    // Info line: the field cursor's column and row and the current screen id.
    InfoColumn,
    InfoRow,
    InfoScreenId,
    // Scan progress window.
    ScanProgressPath,
    ScanDirectoryCount,
    // Create Tracker File dialog and its questions.
    CreateScanDirectory,
    CreatePcName,
    CreateTrackerName,
    ExistingTrackerName,
    ReplaceTrackerAnswer,
    MissingDirectoryPath,
    CreateDirectoryAnswer,
    // The list of the directories just scanned.
    DirectoryTable,
    DirectoryListLine,
    // Erase command.
    EraseTrackerList,
    EraseListLine,
    EraseFileName,
    EraseAnswer,
    // Determine Drive Changes dialog, its lists and windows.
    ChangesScanDirectory,
    ChangesPcName,
    ReportFile,
    ScanDrivesNow,
    ExecutablesOnlyAnswer,
    SaveScanAnswer,
    NewTrackerName,
    ChangesTrackerList,
    ChangesListLine,
    SecondTrackerList,
    SecondListLine,
    ScanningTrackerName,
    ScanningTrackerNote,
    ExistingReportFile,
    ReplaceReportAnswer,
    // Report progress window.
    ReportSectionLabel,
    ReportEntryCount,
    ReportTrackerName,
    ReportSourceName,
    // Viewing and printing.
    PrinterChoice,
    ViewerStartError,
    ViewerName,
    // Configuration dialog: its own copies of the twelve configuration fields.
    DialogScanDirectory,
    DialogReportDirectory,
    DialogPcName,
    DialogViewer,
    DialogIncludeDrives,
    DialogExcludeDrives,
    DialogDetailed,
    DialogPageLength,
    DialogModified,
    DialogNew,
    DialogMissing,
    DialogAttributes,
    Count
};

// How a variable's bytes are laid out.
enum class VariableLayout : std::uint8_t {
    FieldText,    // `length` characters, a terminator byte, the length byte
    FieldNumber,  // a 16-bit value (low byte first), then a FieldText of `length`
    ChoiceResult, // a FieldText of `length`, then the 0-based number of the chosen item
    RecordTable,  // a record table's descriptor, the control block of a table list
};

struct BoundVariableInfo {
    BoundVariable variable;
    std::string_view name; // as written in the screen sources
    VariableLayout layout;
    std::uint8_t length; // field length in cells; 0 for a record table
};

// Bytes a variable of this layout occupies; 0 for a record table, which is an object.
constexpr std::size_t variableByteSize(VariableLayout layout, std::uint8_t length) {
    switch (layout) {
    case VariableLayout::FieldText:
        return std::size_t{length} + 2;
    case VariableLayout::FieldNumber:
        return std::size_t{length} + 4;
    case VariableLayout::ChoiceResult:
        return std::size_t{length} + 3;
    case VariableLayout::RecordTable:
        return 0;
    }
    return 0;
}

inline constexpr std::size_t boundVariableCount = static_cast<std::size_t>(BoundVariable::Count);

// One entry per value of `BoundVariable`, in the order of the enum (entry 0 is None).
inline constexpr std::array<BoundVariableInfo, boundVariableCount> boundVariableTable{{
    {BoundVariable::None, "none", VariableLayout::FieldText, 0},
    {BoundVariable::MainMenuChoice, "mainMenuChoice", VariableLayout::ChoiceResult, 34},
    {BoundVariable::ExitAnswer, "exitAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::MessageText, "messageText", VariableLayout::FieldText, 78},
    {BoundVariable::NoticeText, "noticeText", VariableLayout::FieldText, 77},
    {BoundVariable::CriticalErrorLine, "criticalErrorLine", VariableLayout::FieldText, 45},
    {BoundVariable::CriticalErrorChoice, "criticalErrorChoice", VariableLayout::ChoiceResult, 45},
    {BoundVariable::InfoColumn, "infoColumn", VariableLayout::FieldText, 2},
    {BoundVariable::InfoRow, "infoRow", VariableLayout::FieldText, 2},
    {BoundVariable::InfoScreenId, "infoScreenId", VariableLayout::FieldText, 5},
    {BoundVariable::ScanProgressPath, "scanProgressPath", VariableLayout::FieldText, 32},
    {BoundVariable::ScanDirectoryCount, "scanDirectoryCount", VariableLayout::FieldNumber, 6},
    {BoundVariable::CreateScanDirectory, "createScanDirectory", VariableLayout::FieldText, 33},
    {BoundVariable::CreatePcName, "createPcName", VariableLayout::FieldText, 8},
    {BoundVariable::CreateTrackerName, "createTrackerName", VariableLayout::FieldText, 9},
    {BoundVariable::ExistingTrackerName, "existingTrackerName", VariableLayout::FieldText, 8},
    {BoundVariable::ReplaceTrackerAnswer, "replaceTrackerAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::MissingDirectoryPath, "missingDirectoryPath", VariableLayout::FieldText, 62},
    {BoundVariable::CreateDirectoryAnswer, "createDirectoryAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::DirectoryTable, "directoryTable", VariableLayout::RecordTable, 0},
    {BoundVariable::DirectoryListLine, "directoryListLine", VariableLayout::FieldText, 80},
    {BoundVariable::EraseTrackerList, "eraseTrackerList", VariableLayout::RecordTable, 0},
    {BoundVariable::EraseListLine, "eraseListLine", VariableLayout::FieldText, 58},
    {BoundVariable::EraseFileName, "eraseFileName", VariableLayout::FieldText, 12},
    {BoundVariable::EraseAnswer, "eraseAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::ChangesScanDirectory, "changesScanDirectory", VariableLayout::FieldText, 38},
    {BoundVariable::ChangesPcName, "changesPcName", VariableLayout::FieldText, 8},
    {BoundVariable::ReportFile, "reportFile", VariableLayout::FieldText, 38},
    {BoundVariable::ScanDrivesNow, "scanDrivesNow", VariableLayout::FieldText, 1},
    {BoundVariable::ExecutablesOnlyAnswer, "executablesOnlyAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::SaveScanAnswer, "saveScanAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::NewTrackerName, "newTrackerName", VariableLayout::FieldText, 9},
    {BoundVariable::ChangesTrackerList, "changesTrackerList", VariableLayout::RecordTable, 0},
    {BoundVariable::ChangesListLine, "changesListLine", VariableLayout::FieldText, 58},
    {BoundVariable::SecondTrackerList, "secondTrackerList", VariableLayout::RecordTable, 0},
    {BoundVariable::SecondListLine, "secondListLine", VariableLayout::FieldText, 58},
    {BoundVariable::ScanningTrackerName, "scanningTrackerName", VariableLayout::FieldText, 13},
    // The second 13-cell field of the window shown while the drives are scanned for a
    // comparison: a free line under the tracker file's name, filled by the command.
    {BoundVariable::ScanningTrackerNote, "scanningTrackerNote", VariableLayout::FieldText, 13},
    {BoundVariable::ExistingReportFile, "existingReportFile", VariableLayout::FieldText, 45},
    {BoundVariable::ReplaceReportAnswer, "replaceReportAnswer", VariableLayout::FieldText, 1},
    {BoundVariable::ReportSectionLabel, "reportSectionLabel", VariableLayout::FieldText, 19},
    {BoundVariable::ReportEntryCount, "reportEntryCount", VariableLayout::FieldNumber, 6},
    {BoundVariable::ReportTrackerName, "reportTrackerName", VariableLayout::FieldText, 14},
    {BoundVariable::ReportSourceName, "reportSourceName", VariableLayout::FieldText, 14},
    {BoundVariable::PrinterChoice, "printerChoice", VariableLayout::ChoiceResult, 41},
    {BoundVariable::ViewerStartError, "viewerStartError", VariableLayout::FieldNumber, 5},
    {BoundVariable::ViewerName, "viewerName", VariableLayout::FieldText, 13},
    {BoundVariable::DialogScanDirectory, "dialogScanDirectory", VariableLayout::FieldText, 35},
    {BoundVariable::DialogReportDirectory, "dialogReportDirectory", VariableLayout::FieldText, 35},
    {BoundVariable::DialogPcName, "dialogPcName", VariableLayout::FieldText, 8},
    {BoundVariable::DialogViewer, "dialogViewer", VariableLayout::FieldText, 12},
    {BoundVariable::DialogIncludeDrives, "dialogIncludeDrives", VariableLayout::FieldText, 35},
    {BoundVariable::DialogExcludeDrives, "dialogExcludeDrives", VariableLayout::FieldText, 35},
    {BoundVariable::DialogDetailed, "dialogDetailed", VariableLayout::FieldText, 1},
    {BoundVariable::DialogPageLength, "dialogPageLength", VariableLayout::FieldText, 2},
    {BoundVariable::DialogModified, "dialogModified", VariableLayout::FieldText, 1},
    {BoundVariable::DialogNew, "dialogNew", VariableLayout::FieldText, 1},
    {BoundVariable::DialogMissing, "dialogMissing", VariableLayout::FieldText, 1},
    {BoundVariable::DialogAttributes, "dialogAttributes", VariableLayout::FieldText, 1},
}};

constexpr bool boundVariableTableInEnumOrder() {
    for (std::size_t i = 0; i < boundVariableTable.size(); ++i) {
        if (static_cast<std::size_t>(boundVariableTable[i].variable) != i) return false;
    }
    return true;
}
static_assert(boundVariableTableInEnumOrder(), "one table entry per BoundVariable, in enum order");

// The entry of a variable; nullptr for a value outside the enum.
constexpr const BoundVariableInfo* boundVariableInfo(std::uint16_t value) {
    if (value >= boundVariableTable.size()) return nullptr;
    return &boundVariableTable[value];
}

// The entry of the variable of this source name; nullptr when there is none (or for "none").
constexpr const BoundVariableInfo* findBoundVariable(std::string_view name) {
    for (std::size_t i = 1; i < boundVariableTable.size(); ++i) {
        if (boundVariableTable[i].name == name) return &boundVariableTable[i];
    }
    return nullptr;
}

// The program's bound variables at run time: each subsystem binds the variables it owns, and the
// display engine resolves the values it finds in a record's field table. One per program.
class BoundVariables {
public:
    // Binds a byte variable. Refused (false) for a record table or when `bytes` is smaller than
    // the variable's layout needs.
    bool bind(BoundVariable variable, std::span<std::uint8_t> bytes);
    // Binds a record table. Refused (false) for a variable that is not a record table.
    bool bindTable(BoundVariable variable, RecordTable* table);

    // The variable's bytes, exactly as many as its layout needs; empty while unbound.
    std::span<std::uint8_t> bytes(BoundVariable variable) const;
    std::span<std::uint8_t> bytes(std::uint16_t ref) const;
    // The record table; nullptr while unbound or for a variable that is not a record table.
    RecordTable* table(BoundVariable variable) const;
    RecordTable* table(std::uint16_t ref) const;

private:
    struct Entry {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        RecordTable* table = nullptr;
    };
    std::array<Entry, boundVariableCount> entries_{};
};

} // namespace snt
