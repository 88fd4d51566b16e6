#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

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

TEST(Printer, ACommandReadsTheBytesAndPrintsWhenTheJobEndsWhichWaitsForIt) {
    test::TempTree tree;
    // sort writes nothing before its input ends: the job's end is what makes it print.
    PrinterPort port("|sort -o '" + tree.path("sorted out.txt") + "'");
    EXPECT_EQ(printAll(port, "pear\napple\n"), written);
    EXPECT_EQ(tree.exists("sorted out.txt") ? tree.readFile("sorted out.txt") : "", "");
    port.endJob();
    ASSERT_TRUE(tree.exists("sorted out.txt"));
    EXPECT_EQ(tree.readFile("sorted out.txt"), "apple\npear\n");
}

TEST(Printer, OnlyBytesTheCommandReadsArePrintedAndAFailedJobStartsNoCommandAgain) {
    test::TempTree tree;
    // The command takes ten bytes and ends without reading the rest.
    PrinterPort port("|sh -c 'echo started >> \"$0\"; head -c 10 > \"$1\"' '" +
                     tree.path("starts") + "' '" + tree.path("out") + "'");
    int printed = 0;
    std::uint8_t firstFailure = 0;
    for (int i = 0; i < 20000; ++i) {
        std::uint8_t status = port.print(static_cast<std::uint8_t>('a' + i % 26));
        if (!failed(status))
            ++printed;
        else if (firstFailure == 0)
            firstFailure = status;
        EXPECT_TRUE(printed == i + 1 || failed(status)) << "byte " << i << " after a failure";
        if (printed != i + 1 && !failed(status)) break;
    }
    EXPECT_EQ(printed, 10);
    EXPECT_EQ(firstFailure, printer_status::ioError);
    EXPECT_EQ(tree.readFile("out"), "abcdefghij");
    EXPECT_EQ(tree.readFile("starts"), "started\n");
    // The next job starts the command again.
    port.endJob();
    EXPECT_EQ(port.print('x'), written);
    port.endJob();
    EXPECT_EQ(tree.readFile("starts"), "started\nstarted\n");
}

TEST(Printer, ACommandThatFailsOrStopsReadingNeverHangs) {
    {
        PrinterPort port("|no-such-command-for-snt");
        EXPECT_EQ(port.print('x'), printer_status::ioError);
        EXPECT_EQ(port.print('x'), printer_status::ioError);
    }
    {
        // The command ends without reading: the byte is not printed.
        PrinterPort port("|true");
        EXPECT_EQ(port.print('x'), printer_status::ioError);
    }
    {
        // The command never reads: the byte times out.
        PrinterPort port("|sleep 100", std::chrono::milliseconds(100));
        EXPECT_EQ(port.print('x'), printer_status::timeOut);
        EXPECT_EQ(port.print('x'), printer_status::timeOut);
    } // and the port's end does not wait for the command, which has been ended
}

// Whether the process whose pid the file holds has gone.
bool gone(const test::TempTree& tree, const std::string& pidFile) {
    const int pid = std::stoi(tree.readFile(pidFile));
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(Printer, ACommandStillRunningAfterItsJobIsEndedIsEndedAndNothingIsLeftRunning) {
    test::TempTree tree;
    // The command reads everything, then does not end by itself.
    auto target = [&](const std::string& job) {
        return "|sh -c 'echo $$ > \"$0\"; cat > \"$1\"; exec sleep 100' '" +
               tree.path("pid" + job) + "' '" + tree.path("out" + job) + "'";
    };
    {
        PrinterPort port(target("1"), std::chrono::seconds(10), std::chrono::milliseconds(100));
        EXPECT_EQ(printAll(port, "page\f"), written);
        port.endJob();
        EXPECT_TRUE(gone(tree, "pid1"));
        EXPECT_EQ(tree.readFile("out1"), "page\f");
    }
    {
        // A port that goes away ends its job the same way.
        PrinterPort port(target("2"), std::chrono::seconds(10), std::chrono::milliseconds(100));
        EXPECT_EQ(printAll(port, "more"), written); // read, so its pid is written
    }
    EXPECT_TRUE(gone(tree, "pid2"));
    EXPECT_EQ(tree.readFile("out2"), "more");
}

TEST(Printer, CommandWordsSplitAtSpacesWithQuotes) {
    EXPECT_EQ(splitCommandWords("lp -d  office"), (std::vector<std::string>{"lp", "-d", "office"}));
    EXPECT_EQ(splitCommandWords(" tee 'a b' \"c d\"e ''"),
              (std::vector<std::string>{"tee", "a b", "c de", ""}));
    EXPECT_TRUE(splitCommandWords("   ").empty());
}

} // namespace
} // namespace snt
