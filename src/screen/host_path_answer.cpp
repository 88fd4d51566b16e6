/*
 * Answers a host path typed into a dialog field with the DOS path of the same directory. The
 * checks run in order and each can end the call early, so the field is written only after the last
 * one. The result then picks the message to post, and the caller learns whether there was one.
 */
#include "screen/host_path_answer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "screen/field_text.h"
#include "shell/platform/ascii.h"
#include "shell/platform/dos_lookup.h"

namespace snt {

HostPathAnswer answerHostPath(Dos& dos, std::span<std::uint8_t> field, bool withFileName) {
    const std::string_view typed = fieldText(field);
    const std::string text(typed.substr(0, std::min(typed.find(' '), typed.size())));
    if (text.empty() || text[0] != '/') return HostPathAnswer::None;
    std::string directory = text, name;
    if (withFileName && !Dos::isHostDirectory(text)) {
        // "/home/me/jan.txt" splits into "/home/me" and "JAN.TXT". For "/jan.txt" the slash is at
        // 0, so "/" is kept as the directory instead of an empty string.
        const std::size_t slash = text.rfind('/');
        directory = slash == 0 ? "/" : text.substr(0, slash);
        name = text.substr(slash + 1);
        toUpperAsciiInPlace(name);
    }
    if (directoryFound(dos, directory + "/") || !Dos::isHostDirectory(directory))
        return HostPathAnswer::None;
    const std::optional<std::string> dosPath = dos.dosPathOf(directory);
    if (!dosPath) return HostPathAnswer::OnNoDrive;
    std::string answer = *dosPath;
    if (answer.back() != '\\') answer += '\\';
    answer += name;
    // Measured before the write, so a path that is too long leaves the typed text in the field.
    if (answer.size() > fieldTextCharacters(field).size()) return HostPathAnswer::TooLong;
    setFieldText(field, answer);
    return HostPathAnswer::InField;
}

std::string_view hostPathMessage(HostPathAnswer answer) {
    switch (answer) {
    case HostPathAnswer::None:
        break;
    case HostPathAnswer::InField:
        return " That Was A Host Path: The Field Now Holds Its DOS Path. Enter Keeps It.";
    case HostPathAnswer::TooLong:
        return " That Host Path's DOS Path Does Not Fit: Map A Drive Nearer It (SNT_DRIVES).";
    case HostPathAnswer::OnNoDrive:
        return " That Host Path Lies On No Drive Of This PC: SNT_DRIVES Maps The Drives.";
    }
    return "";
}

bool postHostPathAnswer(Dos& dos, MessageLines& messages, std::span<std::uint8_t> field,
                        bool withFileName) {
    const HostPathAnswer answer = answerHostPath(dos, field, withFileName);
    if (answer != HostPathAnswer::None) messages.postMessage(hostPathMessage(answer));
    return answer != HostPathAnswer::None;
}

} // namespace snt
