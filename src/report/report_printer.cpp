#include "report/report_printer.h"

#include <optional>

#include "report/report_output.h"
#include "screen/orderly_stop.h"
#include "screen/screen_engine.h"
#include "shell/platform/bios.h"
#include "shell/platform/exit_codes.h"

namespace snt {

namespace {

constexpr std::uint16_t printBufferParagraphs = 4000;
constexpr std::uint16_t printReadSize = 4000;
constexpr std::uint8_t formFeed = 0x0C;

// The caller's rule for the status of interrupt 17h: time-out, I/O error or out of paper set,
// or selected clear.
bool printerFailed(std::uint8_t status) {
    return (status & (printer_status::timeOut | printer_status::ioError |
                      printer_status::outOfPaper)) != 0 ||
           (status & printer_status::selected) == 0;
}

// "Not selected" and nothing else: no printer at the port, which its setting would connect.
bool printerNotConnected(std::uint8_t status) {
    return (status & (printer_status::timeOut | printer_status::ioError |
                      printer_status::outOfPaper | printer_status::selected)) == 0;
}

// Sends the open file to the port; the notice to show when it stops early.
std::optional<Screen> sendFile(Dos& dos, Bios& bios, std::uint16_t handle, std::uint8_t* buffer,
                               std::uint16_t port) {
    while (true) {
        DosResult<std::uint16_t> read = dos.readFile(handle, buffer, printReadSize);
        if (read.carry()) return Screen::PrintFileNotRead;
        if (read.value == 0) {
            // The page the report's last line is on comes out; its status is not looked at.
            bios.printCharacter(port, formFeed);
            return std::nullopt;
        }
        for (std::uint16_t i = 0; i < read.value; ++i) {
            // The rest of the file is not sent after an error.
            const std::uint8_t status = bios.printCharacter(port, buffer[i]);
            if (printerNotConnected(status))
                return port == 0 ? Screen::Lpt1NotConnected : Screen::Lpt2NotConnected;
            if (printerFailed(status)) return Screen::PrinterError;
        }
    }
}

} // namespace

void printFile(const PrinterContext& context, std::string_view reportPath, std::uint16_t port) {
    ScreenEngine& screen = context.screen;
    Dos& dos = context.dos;
    screen.showScreen(Screen::PrintingNotice, {.noWait = true}); // up while the report prints

    DosResult<std::uint16_t> segment = dos.allocateMemory(printBufferParagraphs);
    if (segment.carry())
        orderlyStop(context.screen, context.dos, stop_notice::memoryError, exitNormal);

    std::optional<Screen> notice;
    DosResult<std::uint16_t> opened = dos.openFile(reportPath, open_mode::readOnly);
    if (opened.carry()) {
        notice = Screen::PrintFileNotOpened;
    } else {
        notice = sendFile(dos, context.bios, opened.value, dos.memoryAt(segment.value), port);
        // The port hands the job on in blocks, so a byte it took may still fail on its way: a
        // block the printer's pipe or file refused, and a command that ended before it read the
        // whole job or ended with a failing status, are known only at the job's end. The job is
        // ended here, while the printing notice is up, and a failed end is the printer error,
        // as a byte refused in the middle of the report is.
        const bool jobFailed = printerFailed(context.bios.endPrintJob(port));
        if (!notice && jobFailed) notice = Screen::PrinterError;
        dos.closeFile(opened.value);
    }
    dos.freeMemory(segment.value);
    screen.showScreen(Screen::PrintingNotice); // takes it down
    if (notice) screen.showScreen(*notice);
}

void printReport(const PrinterContext& context, std::string_view reportPath) {
    // The choice's text, then its terminator and length byte, then the chosen item's number.
    constexpr std::size_t itemNumber = 41 + 2;
    while (true) {
        if (context.screen.showScreen(Screen::PrinterChoice)) return;
        const std::uint8_t item = context.output.printerChoice[itemNumber];
        if (item == 0) return; // No Printing - Continue
        printFile(context, reportPath, static_cast<std::uint16_t>(item - 1));
    }
}

} // namespace snt
