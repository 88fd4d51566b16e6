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
    // printer time-out. A command still running `finishTime` after its job has ended is ended.
    explicit PrinterPort(std::string target,
                         std::chrono::milliseconds timeOut = std::chrono::seconds(10),
                         std::chrono::milliseconds finishTime = std::chrono::seconds(10));
    ~PrinterPort(); // ends the job: nothing is left running
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    bool connected() const { return !target_.empty(); }

    // Function 00h: prints `byte`, returns the status. A port that is not connected is not
    // selected (00h). A byte is printed (90h: not busy, selected) once the target has taken it:
    // written to the file, or read by the command. A byte it cannot take fails (I/O error, out
    // of paper as well for a full disk, or a time-out; selected clear) and ends the job: every
    // later byte of the job fails the same way, and its command is not started again.
    std::uint8_t print(std::uint8_t byte);

    // Ends the print job: the file is closed; the command's input ends, so that it prints, and
    // the command is waited for, and ended when it is still running after `finishTime`. The
    // next byte starts a new job.
    void endJob();

private:
    enum class Job : std::uint8_t { None, Running, Failed };

    bool startJob();
    std::uint8_t fail(std::uint8_t status);
    // Closes the job's output; waits for its command (at most `wait`), then ends it.
    void closeJob(std::chrono::milliseconds wait);

    std::string target_;
    std::chrono::milliseconds timeOut_;
    std::chrono::milliseconds finishTime_;
    Job job_ = Job::None;
    std::uint8_t failedStatus_ = 0; // what every byte of a failed job answers
    int fd_ = -1;
    int child_ = -1; // the command of this job, the leader of a process group of its own
};

// The words of a command line, split at spaces and tabs; '...' and "..." hold spaces.
std::vector<std::string> splitCommandWords(const std::string& command);

} // namespace snt
