#pragma once
// The Create Tracker File command (menu C): where to keep the new tracker file and under which
// name, the check that prepares the place, the scan, the file and the list of what it recorded.
// createCheck and ensureTrackerDirectory serve the unattended scan and Determine Drive Changes
// too.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace snt {

class Bios;
class BoundVariables;
class Dos;
class MessageLines;
class RecordTables;
class ScreenEngine;
struct ScanState;

inline constexpr std::string_view differentDirectoryMessage =
    " Enter a Different Scan Directory or PC Name and Retry.";
inline constexpr std::string_view badTrackerNameMessage =
    " Error - Filename can only contain A-Z or 0-9. Correct and Retry.";
inline constexpr std::string_view differentFileNameMessage = " Enter a Different Scan File Name.";
inline constexpr std::string_view scanEscapedMessage =
    " Escape used during scan. Procedure Terminated.";
inline constexpr std::string_view directoryNotMadeMessage =
    " Error! Bad Dir Name or Not Enough Space. Cancelled Operation.";

// The variables of the dialog and its two questions, each a field text (the characters, a
// terminator byte, the length byte). The dialog's three keep what they hold for the whole run.
struct CreateDialogFields {
    explicit CreateDialogFields(BoundVariables& variables);
    CreateDialogFields(const CreateDialogFields&) = delete;
    CreateDialogFields& operator=(const CreateDialogFields&) = delete;

    std::array<std::uint8_t, 33 + 2> scanDirectory{};
    std::array<std::uint8_t, 8 + 2> pcName{};
    std::array<std::uint8_t, 9 + 2> trackerName{};
    std::array<std::uint8_t, 8 + 2> existingTrackerName{};
    std::array<std::uint8_t, 1 + 2> replaceAnswer{};
    std::array<std::uint8_t, 62 + 2> missingDirectoryPath{};
    std::array<std::uint8_t, 1 + 2> createDirectoryAnswer{};
};

// What preparing the place of a new tracker file touches: DOS, the screen for its two questions
// and the message line, and the variables of those questions.
struct CreateCheckContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    CreateDialogFields& fields;
    // The unattended scan: an existing file is refused at once, without a question or a message.
    bool unattended = false;
};

// What the Create Tracker File command touches, and the configuration's values it reads.
struct CreateTrackerContext {
    Dos& dos;
    Bios& bios; // whose keyboard the scan's stop signal looks at
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    ScanState& scan;
    CreateDialogFields& fields;
    std::string scanDirectory;
    std::string pcName;
    std::string includeDrives;
    std::string excludeDrives;
    // The configuration dialog has been opened in this run: its texts replace the dialog's.
    bool configurationOpened = false;
    // How often the scan looks at the keyboard for Escape (StopSignal).
    std::chrono::nanoseconds escapeCheckInterval{};
};

// Menu C. Every table it creates is freed before it returns.
void createTrackerFile(const CreateTrackerContext& context);

// Checks and prepares the place of a new tracker file. The texts are read up to their first
// zero byte; `trackerName` holds the name's characters (up to the first space, zero byte or its
// end) and is turned into upper case in place. Builds the tracker directory, makes sure it exists
// (asking to create it), checks the name (letters A-Z and digits), and looks for the file: an
// existing one is refused at once when the check is unattended (without a message), and
// otherwise replaced only if the user says so. Accepted: `path` holds the file's full path.
// Refused: a message waits for the message line, except in that unattended case.
bool createCheck(const CreateCheckContext& context, std::string_view scanDirectory,
                 std::string_view pcName, std::span<std::uint8_t> trackerName, std::string& path);

// Makes sure the tracker directory `directory` (ending with "\", turned into upper case in place)
// exists. With `mustExist` a missing directory fails at once, without a question or a message;
// otherwise the user is asked whether to create it, and it is created from the top down. A
// creation that fails leaves its message for the message line.
bool ensureTrackerDirectory(const CreateCheckContext& context, std::string& directory,
                            bool mustExist);

} // namespace snt
