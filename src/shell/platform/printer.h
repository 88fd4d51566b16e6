#pragma once
// A printer port (LPT1, LPT2) on the host: the bytes go to a file, appended to, or to the input of
// a command run without a shell.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace snt {

// The status byte of interrupt 17h (AH).
namespace printer_status {
inline constexpr std::uint8_t timeOut = 0x01;
inline constexpr std::uint8_t ioError = 0x08;
inline constexpr std::uint8_t selected = 0x10;
inline constexpr std::uint8_t outOfPaper = 0x20;
inline constexpr std::uint8_t notBusy = 0x80;
} // namespace printer_status

class PrinterPort {
public:
    // `target`: empty when the port is not connected; "|command" for a command that reads the
    // bytes (its words split at spaces, '...' and "..." quoting, looked up on the host PATH);
    // anything else is a host file. A byte the target does not take within `timeOut` is a
    // printer time-out.
    explicit PrinterPort(std::string target,
                         std::chrono::milliseconds timeOut = std::chrono::seconds(10));
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    bool connected() const { return !target_.empty(); }

    // Function 00h: prints `byte`, returns the status. A port that is not connected is not
    // selected (00h); a byte written is 90h (not busy, selected); a failed write sets the I/O
    // error bit (and out of paper for a full disk) with selected clear, and ends the job.
    std::uint8_t print(std::uint8_t byte);

    // Ends the print job: the file is closed, the command's input ends, so that it prints. The
    // next byte starts a new job. A command is never waited for.
    void endJob();

private:
    bool startJob();

    std::string target_;
    std::chrono::milliseconds timeOut_;
    int fd_ = -1;
    int child_ = -1;             // the command of this job
    std::vector<int> finishing_; // commands of earlier jobs, reaped once they end
};

// The words of a command line, split at spaces and tabs; '...' and "..." hold spaces.
std::vector<std::string> splitCommandWords(const std::string& command);

} // namespace snt
