#pragma once
// The report on a printer: sent byte by byte through the BIOS printer service, unchanged (it holds
// its own page breaks), with one form feed at the end.

#include <cstdint>
#include <string_view>

namespace snt {

class Bios;
class Dos;
class ScreenEngine;
struct ReportOutputState;

// What printing the report touches: DOS to read it, the BIOS printer service, the screen for the
// choice and the notices, and the printer choice's field.
struct PrinterContext {
    Dos& dos;
    Bios& bios;
    ScreenEngine& screen;
    ReportOutputState& output;
};

// The printer choice, again after every printing, until the user chooses not to print.
void printReport(const PrinterContext& context, std::string_view reportPath);

// Prints the report once on the port (0 for LPT1, 1 for LPT2), followed by one form feed; a
// notice tells when the file cannot be opened or read or the printer reports an error.
void printFile(const PrinterContext& context, std::string_view reportPath, std::uint16_t port);

} // namespace snt
