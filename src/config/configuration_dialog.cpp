#include "config/configuration_dialog.h"

#include <algorithm>
#include <optional>

#include "config/configuration_file.h"
#include "screen/field_text.h"
#include "screen/host_path_answer.h"
#include "screen/message_lines.h"
#include "screen/screen_engine.h"
#include "shell/platform/ascii.h"

namespace snt {

namespace {

// The dialog's fields from the record: each text padded with spaces, then the terminator and the
// length byte.
void fillDialog(Configuration& configuration) {
    for (std::size_t f = 0; f < configFieldCount; ++f) {
        const auto field = static_cast<ConfigField>(f);
        setFieldText(configuration.dialog.field(field), configuration.record.text(field));
    }
}

// The dialog's fields into the record: in upper case, each ended at its first space.
void copyBack(Configuration& configuration) {
    for (std::size_t f = 0; f < configFieldCount; ++f) {
        const auto field = static_cast<ConfigField>(f);
        std::span<std::uint8_t> characters = configuration.dialog.characters(field);
        std::string text;
        for (std::uint8_t c : characters) {
            if (c == ' ' || c == 0) break;
            text.push_back(static_cast<char>(toUpperAscii(c)));
        }
        configuration.record.setText(field, text);
    }
}

bool viewerFound(Dos& dos, std::string_view viewer) {
    if (viewer.empty()) return true;
    return findOnPath(dos, viewer) || findInCurrentDirectory(dos, viewer);
}

// Letters and spaces only (after the copy back the text holds no space, and is upper case).
bool driveListValid(std::string_view list) {
    return std::all_of(list.begin(), list.end(),
                       [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); });
}

bool digitsOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A notice over the dialog, then the dialog taken down, to come back on `field`.
std::uint16_t rejectOn(ScreenEngine& screen, Screen notice, std::uint16_t field) {
    screen.showScreen(notice);
    screen.showScreen(Screen::ConfigDialog);
    return field;
}

struct Rejection {
    Screen notice;
    std::uint16_t field;
};

// The first check the texts copied back fail, in order: the notice it shows and the field the
// dialog comes back on.
std::optional<Rejection> firstFailedCheck(Dos& dos, Configuration& configuration) {
    const ConfigurationRecord& record = configuration.record;
    if (!viewerFound(dos, record.text(ConfigField::Viewer)))
        return Rejection{Screen::ViewerMissing, 4};
    if (DirectoryProblem problem = checkConfigurationDirectories(dos, configuration)) {
        const auto field = static_cast<std::uint16_t>(problem.field);
        if (problem.unreadable) return Rejection{Screen::DirectoryUnreadable, field};
        // A host path, as typed: the DOS path that stands for it, or that it has none.
        const ConfigField typed =
            problem.field == 1 ? ConfigField::ScanDirectory : ConfigField::ReportDirectory;
        switch (answerHostPath(dos, configuration.dialog.field(typed))) {
        case HostPathAnswer::InField:
            return Rejection{Screen::HostPathInField, field};
        case HostPathAnswer::TooLong:
            return Rejection{Screen::HostPathTooLong, field};
        case HostPathAnswer::OnNoDrive:
            return Rejection{Screen::HostPathOnNoDrive, field};
        case HostPathAnswer::None:
            break;
        }
        return Rejection{Screen::DirectoryMissing, field};
    }
    if (!driveListValid(record.text(ConfigField::IncludeDrives)))
        return Rejection{Screen::DriveListBad, 5};
    if (!driveListValid(record.text(ConfigField::ExcludeDrives)))
        return Rejection{Screen::DriveListBad, 6};
    // The field's own checks read the number up to its first character that is not a digit, so
    // "1A" passes them as 1: the report would read it so, but the file would keep a page length
    // that is no number.
    if (!digitsOnly(record.text(ConfigField::PageLength)))
        return Rejection{Screen::PageLengthBad, 8};
    return std::nullopt;
}

} // namespace

ConfigurationDialogResult runConfigurationDialog(const ConfigurationDialogContext& context,
                                                 std::uint16_t startField) {
    Configuration& configuration = context.configuration;
    ScreenEngine& screen = context.screen;
    configuration.configurationOpened = 1;
    fillDialog(configuration);

    while (true) {
        if (screen.showScreen(Screen::ConfigDialog, {.startField = startField})) {
            screen.showScreen(Screen::ConfigDialog); // takes it down
            applyConfigurationOptions(configuration);
            return ConfigurationDialogResult::Abandoned;
        }
        copyBack(configuration);
        if (std::optional<Rejection> rejected = firstFailedCheck(context.dos, configuration)) {
            startField = rejectOn(screen, rejected->notice, rejected->field);
            continue;
        }

        const ConfigurationSave result = saveConfiguration(context.dos, configuration);
        const bool saved = result == ConfigurationSave::Saved;
        if (saved) context.messages.postNotice(configurationSavedNotice);
        screen.showScreen(Screen::ConfigDialog); // takes it down
        if (result == ConfigurationSave::Failed) {
            // Something in the way of the name is named after the error.
            std::string message(configurationWriteErrorMessage);
            const std::string inTheWay = configurationInTheWay(context.dos);
            if (!inTheWay.empty()) message += " " + inTheWay;
            context.messages.postMessage(message);
        }
        if (result == ConfigurationSave::NameClash)
            context.messages.postMessage(
                configurationNameClashMessage(configurationSaveDirectory(context.dos)));
        applyConfigurationOptions(configuration);
        return saved ? ConfigurationDialogResult::Saved : ConfigurationDialogResult::NotSaved;
    }
}

std::string configurationNameClashMessage(std::string_view directory) {
    // The message line holds 78 characters: the directory is named when it fits.
    std::string message = " Error! Config Not Saved: " + std::string(directory) +
                          " Holds SNT.CFG Twice, In Different Cases.";
    if (message.size() > 78)
        message = " Error! Config Not Saved: Two Files Are Named SNT.CFG In Different Cases.";
    return message;
}

void runConfigurationDialog(const ConfigurationDialogContext& context) {
    runConfigurationDialog(context, 0);
}

} // namespace snt
