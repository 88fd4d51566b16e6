#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snt {

class Dos;
class MessageLines;
class ScreenEngine;
struct Configuration;

// What the dialog touches: DOS for its checks and the save, the screen, the message and notice
// lines, and the configuration it edits.
struct ConfigurationDialogContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    Configuration& configuration;
};

enum class ConfigurationDialogResult : std::uint8_t {
    Saved,     // the entries passed their checks and SNT.CFG was written
    NotSaved,  // the entries passed, but the file could not be written (a message is posted)
    Abandoned, // Escape: the record holds what it held when the dialog was last left
};

inline constexpr std::string_view configurationSavedNotice = " Configuration File Has Been Saved.";
inline constexpr std::string_view configurationWriteErrorMessage =
    " Error! A Write Error Occurred Saving Config File.";
// When two files of the directory are named SNT.CFG in different cases: DOS sees neither under
// that name, so the file could never be saved.
std::string configurationNameClashMessage(std::string_view directory);

// The configuration dialog: the user edits copies of the record's fields; the entries are
// checked (the viewer, the two directories, the drive lists), with the cursor sent back to the
// field in question, and saved as SNT.CFG. `startField` (1-based, 0 for the first) is where the
// cursor starts. The record, the derived options and the file are up to date when it returns.
ConfigurationDialogResult runConfigurationDialog(const ConfigurationDialogContext& context,
                                                 std::uint16_t startField);

// Main menu item F.
void runConfigurationDialog(const ConfigurationDialogContext& context);

} // namespace snt
