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
    // The bytes of a job are handed to the target in blocks of this many: a command that reads
    // in blocks gets them whole, and a file is written a block at a time.
    static constexpr std::size_t blockSize = 4096;

    // `target`: empty when the port is not connected; "|command" for a command that reads the
    // bytes (its words split at spaces, '...' and "..." quoting, looked up on the host PATH);
    // anything else is a host file. A block of which the target takes nothing within `timeOut`
    // is a printer time-out. A command still running `finishTime` after its job has ended is
    // ended.
    explicit PrinterPort(std::string target,
                         std::chrono::milliseconds timeOut = std::chrono::seconds(10),
                         std::chrono::milliseconds finishTime = std::chrono::seconds(10));
    ~PrinterPort(); // ends the job: nothing is left running
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    bool connected() const { return !target_.empty(); }

    // Function 00h: prints `byte`, returns the status. A port that is not connected is not
    // selected (00h). The byte joins the job's block, as a printer takes it into its buffer (90h:
    // not busy, selected); a full block goes to the target, and counts as printed once the file
    // or the command's pipe has taken it. A block the target does not take fails (I/O error, out
    // of paper as well for a full disk, or a time-out; selected clear) and ends the job: this
    // byte and every later one of the job fail the same way, and its command is not started
    // again.
    std::uint8_t print(std::uint8_t byte);

    // Ends the print job: the last block goes out, the file is closed; a command's input ends,
    // so that it prints, and the command is waited for, and ended when it is still running after
    // `finishTime`. Returns the job's status: 90h when every byte of it was printed (and, for a
    // command, the command read them all and ended with success); a failure as print() gives it
    // otherwise: a block not taken, a command that ended before it had read the job (I/O
    // error), that ended with a failing status (I/O error) or that had to be ended (time-out).
    // A port with no job answers as for a byte (90h, or 00h when not connected). The next byte
    // starts a new job.
    std::uint8_t endJob();

private:
    enum class Job : std::uint8_t { None, Running, Failed };

    bool startJob();
    // Hands the block to the target; false when it failed, and the job with it.
    bool flush();
    std::uint8_t fail(std::uint8_t status);
    // The end of a command's job: its input drained, closed, the command waited for.
    std::uint8_t finishCommand();
    // Closes the job's output and ends its command (if any) at once.
    void abandonJob();

    std::string target_;
    std::chrono::milliseconds timeOut_;
    std::chrono::milliseconds finishTime_;
    Job job_ = Job::None;
    std::uint8_t failedStatus_ = 0; // what every byte of a failed job answers
    std::vector<std::uint8_t> block_;
    int fd_ = -1;
    int child_ = -1; // the command of this job, the leader of a process group of its own
};

// The words of a command line, split at spaces and tabs; '...' and "..." hold spaces.
std::vector<std::string> splitCommandWords(const std::string& command);

} // namespace snt
