#include "shell/critical_error_handler.h"

#include <algorithm>
#include <cstdio>

#include "screen/field_text.h"
#include "shell/program.h"

namespace snt {

namespace {

constexpr const char* errorTexts[16] = {
    "Write Protected Disk. Drive",
    "Not Supported By DOS. Drive",
    "Not Ready (Is Door Open?) Drive",
    "DOS Indicated Bad Command Entered",
    "Invalid CRC (Checksum) on Drive",
    "Bad Disk Request on Drive",
    "Disk Seek Error on Drive",
    "Disk Format Not Known on Drive",
    "Disk Sector Not Found on Drive",
    "No Paper In Printer",
    "Disk Write Error on Drive",
    "Disk Read Error on Drive",
    "General Error Drive",
    "? Error? Drive",
    "? Error? Drive",
    "Invalid Disk Change Drive",
};

constexpr std::uint8_t retryItem = 0;

} // namespace

std::string criticalErrorLine(std::uint8_t code, std::uint8_t drive) {
    std::string line;
    if (code < 16) {
        line = errorTexts[code];
    } else {
        // DOS 3 and later have codes of their own past the table's sixteen.
        static constexpr char hex[] = "0123456789ABCDEF";
        line = std::string("Device Error ") + hex[code >> 4] + hex[code & 15] + "h on Drive";
    }
    if (line.size() > 45) line.resize(45);
    // Texts that end with the word Drive name it.
    if (!line.empty() && line.back() == 'e') {
        line += ' ';
        line += static_cast<char>('A' + drive);
        line += ':';
    }
    line.resize(45, ' ');
    return line;
}

void installCriticalErrorHandler(Program& program) {
    program.dos.setCriticalErrorHandler([&program](const CriticalError& error) {
        std::string line = criticalErrorLine(error.code, error.drive);
        // Nobody can answer without a keyboard: Cancel at once, the error line on standard
        // error, so an unattended scan skips the drive and goes on.
        if (!program.bios.hasKeyboard()) {
            std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
            std::fprintf(stderr, "SNT: %s\n", trimmed.c_str());
            return CriticalAnswer::Fail;
        }
        CriticalErrorWindow& window = program.criticalError;
        setFieldText(window.errorLine, line);
        window.choice[45 + 2] = 1; // Escape leaves the choice as it was: Cancel
        ScreenEngine& screen = program.screen;
        screen.saveEngineState();
        bool cancelled = screen.showScreen(Screen::CriticalError);
        screen.restoreEngineState();
        bool retry = !cancelled && window.choice[45 + 2] == retryItem;
        return retry ? CriticalAnswer::Retry : CriticalAnswer::Fail;
    });
}

} // namespace snt
