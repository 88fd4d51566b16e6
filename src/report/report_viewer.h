#pragma once
// The report in the configured viewer: another program, found on the DOS PATH or in the current
// directory, started with the report's path and waited for.

#include <string>
#include <string_view>

namespace snt {

class Bios;
class Dos;
class MessageLines;
class ScreenEngine;
struct Configuration;
struct ReportOutputState;

// What showing the report touches: DOS to find and start the viewer, the BIOS for the cursor,
// the screen and the message line, the configuration (the viewer's name, and the dialog that
// corrects it), and what viewing and printing keep.
struct ViewerContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    MessageLines& messages;
    Configuration& configuration;
    ReportOutputState& output;
};

// The viewer's command tail as DOS keeps it: a length byte, a space, the path (up to its first
// space or zero byte, at most 60 characters) and a carriage return, which the length leaves out.
std::string viewerCommandTail(std::string_view reportPath);

// Shows the report with the configured viewer (nothing when none is configured): found on the
// PATH or in the current directory, started with the report's path and waited for. A viewer that
// is not found is named in a notice, and the configuration dialog follows so that the name can be
// corrected. True when the viewer started.
bool viewReport(const ViewerContext& context, std::string_view reportPath);

} // namespace snt
