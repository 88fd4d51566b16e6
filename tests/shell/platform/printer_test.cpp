#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell/platform/printer.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

constexpr std::uint8_t written = printer_status::notBusy | printer_status::selected;

// The caller's rule: time-out, I/O error or out of paper set, or selected clear, is a failure.
bool failed(std::uint8_t status) {
    return (status & (printer_status::timeOut | printer_status::ioError |
                      printer_status::outOfPaper)) != 0 ||
           (status & printer_status::selected) == 0;
}

std::uint8_t printAll(PrinterPort& port, std::string_view text) {
    std::uint8_t status = 0;
    for (char c : text) {
        status = port.print(static_cast<std::uint8_t>(c));
        if (failed(status)) return status;
    }
    return status;
}

// Polls until `done` holds, for at most two seconds.
template <class F> bool eventually(F done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(Printer, AnUnconnectedPortIsNotSelected) {
    PrinterPort port("");
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(port.print('x'), 0x00);
    EXPECT_TRUE(failed(port.print('x')));
}

TEST(Printer, AFileIsAppendedTo) {
    test::TempTree tree;
    tree.writeFile("lpt1.txt", "earlier\n");
    PrinterPort port(tree.path("lpt1.txt"));
    EXPECT_EQ(printAll(port, "first job\n"), written);
    EXPECT_EQ(tree.readFile("lpt1.txt"), "earlier\nfirst job\n"); // each byte is out at once
    port.endJob();
    EXPECT_EQ(printAll(port, "second\f"), written);
    EXPECT_EQ(tree.readFile("lpt1.txt"), "earlier\nfirst job\nsecond\f");
}

TEST(Printer, AFileThatCannotBeWrittenIsAnIoErrorAndNotSelected) {
    test::TempTree tree;
    tree.makeFifo("nobody-reads"); // a FIFO without a reader must not hang
    for (std::string target :
         {tree.path("missing/dir/lpt1.txt"), tree.path("nobody-reads"), std::string("/dev/full")}) {
        SCOPED_TRACE(target);
        PrinterPort port(target);
        std::uint8_t status = port.print('x');
        EXPECT_TRUE(status & printer_status::ioError);
        EXPECT_FALSE(status & printer_status::selected);
    }
    // A full disk is out of paper, too.
    PrinterPort full("/dev/full");
    EXPECT_EQ(full.print('x'), printer_status::ioError | printer_status::outOfPaper);
}

TEST(Printer, ACommandReadsTheBytesAndPrintsWhenTheJobEnds) {
    test::TempTree tree;
    // sort writes nothing before its input ends: the job's end is what makes it print.
    PrinterPort port("|sort -o '" + tree.path("sorted out.txt") + "'");
    EXPECT_EQ(printAll(port, "pear\napple\n"), written);
    EXPECT_EQ(tree.exists("sorted out.txt") ? tree.readFile("sorted out.txt") : "", "");
    port.endJob();
    EXPECT_TRUE(eventually([&] {
        return tree.exists("sorted out.txt") && tree.readFile("sorted out.txt") == "apple\npear\n";
    }));
}

TEST(Printer, ACommandThatFailsOrStopsReadingNeverHangs) {
    auto start = std::chrono::steady_clock::now();
    {
        PrinterPort port("|no-such-command-for-snt");
        EXPECT_EQ(port.print('x'), printer_status::ioError);
    }
    {
        // The command ends without reading: once it is gone a write fails.
        PrinterPort port("|true");
        std::uint8_t status = written;
        EXPECT_TRUE(eventually([&] { return failed(status = port.print('x')); }));
        EXPECT_EQ(status, printer_status::ioError);
    }
    {
        // The command never reads: once the pipe is full, the byte times out.
        PrinterPort port("|sleep 5", std::chrono::milliseconds(100));
        std::uint8_t status = written;
        for (int i = 0; i < 1 << 20 && !failed(status); ++i)
            status = port.print('x');
        EXPECT_EQ(status, printer_status::timeOut);
    } // and the port's end does not wait for the command
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(Printer, CommandWordsSplitAtSpacesWithQuotes) {
    EXPECT_EQ(splitCommandWords("lp -d  office"), (std::vector<std::string>{"lp", "-d", "office"}));
    EXPECT_EQ(splitCommandWords(" tee 'a b' \"c d\"e ''"),
              (std::vector<std::string>{"tee", "a b", "c de", ""}));
    EXPECT_TRUE(splitCommandWords("   ").empty());
}

} // namespace
} // namespace snt
