#pragma once
// The report on a printer: sent byte by byte through the BIOS printer service, unchanged (it holds
// its own page breaks), with one form feed at the end.

#include <cstdint>
#include <string_view>

namespace snt {

struct Program;

// The printer choice, again after every printing, until the user chooses not to print.
void printReport(Program& program, std::string_view reportPath);

// Prints the report once on the port (0 for LPT1, 1 for LPT2), followed by one form feed; a
// notice tells when the file cannot be opened or read or the printer reports an error.
void printFile(Program& program, std::string_view reportPath, std::uint16_t port);

} // namespace snt
