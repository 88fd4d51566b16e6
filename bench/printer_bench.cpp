// Times printing a report on a printer port the way the program does it: byte by byte through
// the port (the BIOS print service), then the job's end, which waits for the command. The port
// goes to a command that reads it (`|cat`, its output on /dev/null) and to a host file; beside
// them the same bytes piped by the shell (`cat FILE | cat`), which is what a user would run
// instead. Wall-clock seconds, medians of the runs.
//
//   printer_bench [--megabytes N] [--runs N]
//
// Default: 1 MB of report lines (80 characters and CR LF, a form feed every 59 lines), 5 runs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "shell/platform/printer.h"

namespace {

std::string reportOf(std::size_t bytes) {
    std::string report;
    report.reserve(bytes + 100);
    for (int line = 0; report.size() < bytes; ++line) {
        if (line % 59 == 58) report.push_back('\f');
        std::string text = "  MODIFIED  FILE" + std::to_string(line) + ".DAT   C:\\DATA\\";
        text.resize(80, ' ');
        report += text + "\r\n";
    }
    report.resize(bytes);
    return report;
}

// Seconds to print `report` on `target`; fails the benchmark when the job fails.
double printOn(const std::string& target, const std::string& report) {
    const bench::Clock::time_point start = bench::Clock::now();
    snt::PrinterPort port(target);
    for (char c : report) {
        const std::uint8_t status = port.print(static_cast<std::uint8_t>(c));
        if ((status & snt::printer_status::selected) == 0) bench::fail("the port failed");
    }
    port.print('\f');
    if (port.endJob() != (snt::printer_status::notBusy | snt::printer_status::selected))
        bench::fail("the job failed at its end");
    return bench::secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    bench::benchName = "printer_bench";
    double megabytes = 1;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc) {
            megabytes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: printer_bench [--megabytes N] [--runs N]\n");
            return 2;
        }
    }
    const std::string work =
        (std::filesystem::temp_directory_path() / ("printer_bench." + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(work);
    bench::workToRemove = work;
    const std::string report = reportOf(static_cast<std::size_t>(megabytes * 1e6));
    const std::string reportPath = work + "/HARDDRIV.RPT";
    std::ofstream(reportPath, std::ios::binary) << report;

    std::vector<double> command, file, shell;
    for (int run = 0; run < runs; ++run) {
        // Interleaved, so that a busy moment of the machine falls on all three alike.
        command.push_back(printOn("|cat", report));
        std::filesystem::remove(work + "/lpt1.prn");
        file.push_back(printOn(work + "/lpt1.prn", report));
        bench::Command piped =
            bench::runCommand({"sh", "-c", "cat \"$0\" | cat", reportPath}, "/dev/null");
        if (!piped.started || piped.exitCode != 0) bench::fail("sh -c 'cat FILE | cat' failed");
        shell.push_back(piped.seconds);
    }
    if (std::filesystem::file_size(work + "/lpt1.prn") != report.size() + 1)
        bench::fail("the file printer did not get the whole report");

    std::printf("%.2f MB of report, median of %d runs\n", static_cast<double>(report.size()) / 1e6,
                runs);
    std::printf("%-34s %10s %8s\n", "printed on", "seconds", "ratio");
    const double base = bench::median(shell);
    auto line = [base](const char* name, double seconds) {
        std::printf("%-34s %10.3f %8.1f\n", name, seconds, base > 0 ? seconds / base : 0);
    };
    line("|cat (the port, byte by byte)", bench::median(command));
    line("a host file (the port)", bench::median(file));
    line("sh -c 'cat FILE | cat' (no port)", base);
    std::filesystem::remove_all(work);
    return 0;
}
