#pragma once
// A host path typed where the program asks for a DOS directory (/home/me/reports). The PC knows
// the host's directories only by the DOS paths of its drives, so the answer is the DOS path that
// stands for the directory (C:\REPORTS\), put into the field, or that it lies on no drive.

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/message_lines.h"
#include "shell/platform/dos.h"

namespace snt {

enum class HostPathAnswer : std::uint8_t {
    None,      // no host path to answer: the text is not one, or a DOS directory is so named
    InField,   // the DOS path that stands for it is put into the field
    TooLong,   // its DOS path does not fit the field
    OnNoDrive, // it lies on no drive of this PC
};

// Looks at a dialog's text field, its text up to the first space as it was typed: a text that
// starts with "/", names no DOS directory (DOS takes "/" for "\" too) and names a host directory
// is answered, and its DOS path, with its backslash, goes into the field when it fits.
// `withFileName`: the field names a file in the directory (a report file), so a text that is no
// host directory is taken as one and a file name, which follows the DOS path in upper case.
HostPathAnswer answerHostPath(Dos& dos, std::span<std::uint8_t> field, bool withFileName = false);

// The message line's words for an answer; empty for None.
std::string_view hostPathMessage(HostPathAnswer answer);

// answerHostPath, and its words posted for the message line: true when there was an answer, and
// the dialog is shown again for it.
bool postHostPathAnswer(Dos& dos, MessageLines& messages, std::span<std::uint8_t> field,
                        bool withFileName = false);

} // namespace snt
