#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "report/report_printer.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

using test::ConfiguredProgram;
using test::TempTree;
namespace key = test::key;
constexpr std::uint16_t down = 0x5000;

// Three reads' worth, with every byte value in it: the file goes out unchanged.
std::string sampleReport() {
    // 7 and 256 have no common factor, so 256 bytes in a row hold each value once. Control
    // characters such as 0x1A, the DOS end-of-file mark, are among them and must not end or change
    // the output.
    std::string report;
    for (int i = 0; i < 9001; ++i)
        report.push_back(static_cast<char>((i * 7) % 256));
    return report;
}

class ReportPrinterTest : public ::testing::Test {
protected:
    explicit ReportPrinterTest(std::vector<std::string> environment = {})
        : program(tree, withPrinters(std::move(environment))) {
        tree.writeFile("HARDDRIV.RPT", report);
        program->screen.showScreen(Screen::ColourBackground, {.noWait = true});
    }
    std::vector<std::string> withPrinters(std::vector<std::string> environment) {
        environment.push_back("SNT_LPT1=" + tree.path("lpt1.out"));
        environment.push_back("SNT_LPT2=" + tree.path("lpt2.out"));
        return environment;
    }
    std::string printed(const std::string& port) {
        return tree.exists(port) ? tree.readFile(port) : "";
    }
    // The printer choice's items, from the first: Enter takes the item the arrows reach.
    void choose(int item) {
        for (int i = 0; i < item; ++i)
            program.keys->add({down});
        program.keys->add({key::enter});
    }
    std::vector<std::uint8_t> screen() {
        auto memory = program->bios.textMemory();
        return {memory.begin(), memory.end()};
    }
    const std::vector<test::KeyWait>& waits() { return program.keys->waits; }

    TempTree tree;
    const std::string report = sampleReport();
    ConfiguredProgram program;
};

TEST_F(ReportPrinterTest, TwiceOnLpt1AndOnceOnLpt2FromOneChoiceEachWithOneFormFeed) {
    choose(1);
    choose(1);
    choose(2);
    choose(0);
    const std::vector<std::uint8_t> before = screen();
    printReport(printerContext(*program), "C:\\HARDDRIV.RPT");
    EXPECT_EQ(program.keys->remaining(), 0u);
    EXPECT_EQ(waits().size(), 8u); // the choice's keys, and no notice
    EXPECT_EQ(printed("lpt1.out"), report + "\f" + report + "\f");
    EXPECT_EQ(printed("lpt2.out"), report + "\f");
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(program->screen.windowsInDisplayList(), 1u); // the background alone
}

TEST_F(ReportPrinterTest, EscapeOnTheChoicePrintsNothing) {
    program.keys->add({down, key::escape});
    printReport(printerContext(*program), "C:\\HARDDRIV.RPT");
    EXPECT_EQ(printed("lpt1.out"), "");
    EXPECT_EQ(waits().size(), 2u);
}

TEST_F(ReportPrinterTest, AReportThatCannotBeOpenedIsToldAndTheChoiceComesBack) {
    choose(1);
    program.keys->add({key::enter}); // the notice
    choose(0);
    const std::vector<std::uint8_t> before = screen();
    printReport(printerContext(*program), "C:\\NOREPORT.RPT");
    ASSERT_EQ(waits().size(), 4u);
    EXPECT_NE(waits()[2].screen.find("could not be opened to print"), std::string::npos)
        << waits()[2].screen;
    // The printing notice is down before the notice shows.
    EXPECT_EQ(waits()[2].screen.find("Printing the report"), std::string::npos);
    EXPECT_NE(waits()[3].screen.find("Print the Report"), std::string::npos);
    EXPECT_EQ(printed("lpt1.out"), "");
    EXPECT_EQ(screen(), before);
}

// A port that is not connected names the setting that connects it; one whose device takes no
// byte (an I/O error) is a printer that is not ready.
TEST(ReportPrinterPorts, APortThatCannotPrintStopsAtTheFirstByteAndSaysWhy) {
    TempTree tree;
    tree.writeFile("HARDDRIV.RPT", "page one\r\n\fpage two\r\n");
    tree.makeFifo("nobody-reads");
    struct Case {
        bool lpt1ToFifo;
        std::uint16_t port;
        const char* says;
    };
    for (const Case& c : {Case{false, 0, "LPT1 is not connected.  The setting SNT_LPT1"},
                          Case{false, 1, "LPT2 is not connected.  The setting SNT_LPT2"},
                          Case{true, 1, "LPT2 is not connected.  The setting SNT_LPT2"},
                          Case{true, 0, "The printer is not ready."}}) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> environment;
        if (c.lpt1ToFifo) environment.push_back("SNT_LPT1=" + tree.path("nobody-reads"));
        ConfiguredProgram program(tree, environment);
        program.keys->add({key::enter});
        printFile(printerContext(*program), "C:\\HARDDRIV.RPT", c.port);
        ASSERT_EQ(program.keys->waits.size(), 1u);
        EXPECT_NE(program.keys->waits[0].screen.find(c.says), std::string::npos)
            << program.keys->waits[0].screen;
        EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
    }
}

TEST(ReportPrinterPorts, WhatBecameOfTheJobAtItsEndDecidesThePrinterError) {
    // The report is far shorter than a block: every byte of it is taken, and only the job's
    // end can tell that the command did not print it.
    struct Case {
        std::string command;
        bool printerError;
    };
    const Case cases[] = {
        {"cat > out", false},
        {"cat > out; exit 1", true}, // read it all, then failed
        {"true", true},              // never read it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempTree tree;
        tree.writeFile("HARDDRIV.RPT", "page one\r\n\fpage two\r\n");
        ConfiguredProgram program(
            tree, {"SNT_LPT1=|sh -c 'cd \"" + tree.root() + "\" && " + c.command + "'"});
        if (c.printerError) program.keys->add({key::enter});
        printFile(printerContext(*program), "C:\\HARDDRIV.RPT", 0);
        ASSERT_EQ(program.keys->waits.size(), c.printerError ? 1u : 0u);
        if (c.printerError) {
            EXPECT_NE(program.keys->waits[0].screen.find("The printer is not ready."),
                      std::string::npos)
                << program.keys->waits[0].screen;
            // The printing notice is down before the notice shows.
            EXPECT_EQ(program.keys->waits[0].screen.find("Printing the report"), std::string::npos);
        } else {
            EXPECT_EQ(tree.readFile("out"), "page one\r\n\fpage two\r\n\f");
        }
        EXPECT_EQ(program->screen.windowsInDisplayList(), 0u);
    }
}

TEST(ReportPrinterDeathTest, ARefusedBufferEndsTheProgramWithTheMemoryBox) {
    TempTree tree;
    tree.writeFile("HARDDRIV.RPT", "report\r\n");
    EXPECT_EXIT(
        {
            // 4,000 paragraphs do not fit in 32 KiB.
            ConfiguredProgram program(tree, {"SNT_MEMORY=32"});
            program.keys->add({key::enter}); // the memory box
            printFile(printerContext(*program), "C:\\HARDDRIV.RPT", 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace snt
