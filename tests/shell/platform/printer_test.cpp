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

TEST(Printer, AFileIsAppendedToAndHasTheJobWhenItEnds) {
    test::TempTree tree;
    tree.writeFile("lpt1.txt", "earlier\n");
    PrinterPort port(tree.path("lpt1.txt"));
    EXPECT_EQ(printAll(port, "first job\n"), written);
    EXPECT_EQ(port.endJob(), written);
    EXPECT_EQ(tree.readFile("lpt1.txt"), "earlier\nfirst job\n");
    // A job of many blocks, the last one short.
    std::string longer;
    for (std::size_t i = 0; i < 3 * PrinterPort::blockSize + 5; ++i)
        longer.push_back(static_cast<char>(i % 251));
    EXPECT_EQ(printAll(port, longer), written);
    EXPECT_EQ(port.endJob(), written);
    EXPECT_EQ(tree.readFile("lpt1.txt"), "earlier\nfirst job\n" + longer);
}

TEST(Printer, AFileThatCannotBeWrittenIsAnIoErrorAndNotSelected) {
    test::TempTree tree;
    tree.makeFifo("nobody-reads"); // a FIFO without a reader must not hang
    struct Case {
        std::string target;
        std::uint8_t status;
        bool atFirstByte; // or only once the job's bytes go out
    };
    const Case cases[] = {
        {tree.path("missing/dir/lpt1.txt"), printer_status::ioError, true},
        {tree.path("nobody-reads"), printer_status::ioError, true},
        // A full disk is out of paper, too.
        {"/dev/full", printer_status::ioError | printer_status::outOfPaper, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        PrinterPort port(c.target);
        EXPECT_EQ(port.print('x'), c.atFirstByte ? c.status : written);
        EXPECT_EQ(port.endJob(), c.status);
        EXPECT_FALSE(c.status & printer_status::selected);
    }
    // Bytes past a full block fail at once, and so does every later byte of the job.
    PrinterPort full("/dev/full");
    std::uint8_t status = printAll(full, std::string(PrinterPort::blockSize + 1, 'x'));
    EXPECT_EQ(status, printer_status::ioError | printer_status::outOfPaper);
    EXPECT_EQ(full.print('x'), status);
}

TEST(Printer, ACommandReadsTheBytesAndPrintsWhenTheJobEndsWhichWaitsForIt) {
    test::TempTree tree;
    // sort writes nothing before its input ends: the job's end is what makes it print.
    PrinterPort port("|sort -o '" + tree.path("sorted out.txt") + "'");
    EXPECT_EQ(printAll(port, "pear\napple\n"), written);
    EXPECT_EQ(tree.exists("sorted out.txt") ? tree.readFile("sorted out.txt") : "", "");
    EXPECT_EQ(port.endJob(), written);
    ASSERT_TRUE(tree.exists("sorted out.txt"));
    EXPECT_EQ(tree.readFile("sorted out.txt"), "apple\npear\n");
}

TEST(Printer, ACommandThatReadsInBlocksGetsWholeBlocks) {
    test::TempTree tree;
    // dd counts the reads that came back short ("full+short records in"): a port that handed
    // the command a byte at a time would make every read a short one.
    PrinterPort port("|sh -c 'exec dd bs=1024 of=\"$0\" 2>\"$1\"' '" + tree.path("out") + "' '" +
                     tree.path("counts") + "'");
    std::string job;
    for (int i = 0; i < 64 * 1024; ++i)
        job.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(printAll(port, job), written);
    EXPECT_EQ(port.endJob(), written);
    EXPECT_EQ(tree.readFile("out"), job);
    EXPECT_NE(tree.readFile("counts").find("64+0 records in"), std::string::npos)
        << tree.readFile("counts");
}

TEST(Printer, AJobEndsWithTheStatusOfWhatBecameOfIt) {
    test::TempTree tree;
    struct Case {
        const char* command;
        std::size_t bytes;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"cat", 100000, written}, // its output goes to /dev/null
        // Read all of it, then failed.
        {"sh -c 'cat; exit 3'", 100, printer_status::ioError},
        {"sh -c 'cat; kill -9 $$'", 100, printer_status::ioError},
        // Ended without reading it all: a short job that the pipe holds whole, and a long one.
        {"true", 1, printer_status::ioError},
        {"head -c 10", 100000, printer_status::ioError},
        // Never reads: the job times out.
        {"sleep 100", 100, printer_status::timeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SCOPED_TRACE(c.bytes);
        PrinterPort port(std::string("|") + c.command, std::chrono::milliseconds(200));
        const std::uint8_t status = printAll(port, std::string(c.bytes, 'x'));
        // Every byte of the job answers as it went, up to the first one that failed; the job's
        // end tells the rest.
        EXPECT_TRUE(status == written || status == c.status) << int{status};
        EXPECT_EQ(port.endJob(), c.status);
        // The next job starts afresh.
        EXPECT_EQ(port.print('x'), written);
    }
}

TEST(Printer, AFailedJobStartsNoCommandAgainAndTheNextJobDoes) {
    test::TempTree tree;
    // The command takes ten bytes and ends without reading the rest.
    PrinterPort port("|sh -c 'echo started >> \"$0\"; head -c 10 > \"$1\"' '" +
                     tree.path("starts") + "' '" + tree.path("out") + "'");
    std::uint8_t firstFailure = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint8_t status = port.print(static_cast<std::uint8_t>('a' + i % 26));
        if (firstFailure != 0) {
            ASSERT_EQ(status, firstFailure) << "byte " << i << " after a failure";
        } else if (failed(status)) {
            firstFailure = status;
        }
    }
    EXPECT_EQ(firstFailure, printer_status::ioError);
    EXPECT_EQ(port.endJob(), printer_status::ioError);
    EXPECT_EQ(tree.readFile("out"), "abcdefghij");
    EXPECT_EQ(tree.readFile("starts"), "started\n");
    // The next job starts the command again.
    EXPECT_EQ(port.print('x'), written);
    port.endJob();
    EXPECT_EQ(tree.readFile("starts"), "started\nstarted\n");
}

TEST(Printer, ACommandThatCannotStartFailsAtTheFirstByte) {
    PrinterPort port("|no-such-command-for-snt");
    EXPECT_EQ(port.print('x'), printer_status::ioError);
    EXPECT_EQ(port.print('x'), printer_status::ioError);
    EXPECT_EQ(port.endJob(), printer_status::ioError);
    // A port with no job: as for a byte.
    EXPECT_EQ(port.endJob(), written);
    EXPECT_EQ(PrinterPort("").endJob(), 0x00);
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
        // What it made of the job is not known: a time-out.
        EXPECT_EQ(port.endJob(), printer_status::timeOut);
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
