// Every file the program writes under a temporary name takes its name only once whole and on the
// disk: the tracker file, SNT.CFG and the report, each traced through the host calls it makes.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/configuration_file.h"
#include "report/report_file.h"
#include "report/report_fixture.h"
#include "shell/command_contexts.h"
#include "shell/platform/pending_file.h"
#include "tracker/tracker_file.h"

namespace snt {
namespace {

class DurableWriteTest : public test::ComparisonTest {
protected:
    DurableWriteTest() {
        program->dos.setHostCallTrace([this](const HostCallTrace& call) { calls.push_back(call); });
        ConfigurationOptions& options = program->configuration.options;
        options.pageLength = 59;
        options.reportNew = 1;
    }
    // The trace goes before `calls` does: the fixture closes the tracker file after it.
    ~DurableWriteTest() override { program->dos.setHostCallTrace({}); }

    // The host calls for the file named `name`: each write of its temporary file, then its sync,
    // its close, the rename to the name and the directory's sync, in that order; nothing written
    // under the name itself.
    void expectWrittenThenNamed(const std::string& name) {
        auto renamed = std::find_if(calls.begin(), calls.end(), [&](const HostCallTrace& call) {
            return call.call == HostCall::Rename && call.newName == name;
        });
        ASSERT_NE(renamed, calls.end()) << name;
        const std::string temporary = renamed->name;
        std::vector<HostCall> order;
        for (const HostCallTrace& call : calls) {
            EXPECT_FALSE(call.call == HostCall::Write && call.name == name) << name;
            if (call.name == temporary ||
                (call.call == HostCall::DirectorySync && call.name == name))
                order.push_back(call.call);
        }
        const auto writes = std::count(order.begin(), order.end(), HostCall::Write);
        ASSERT_GE(writes, 1) << name;
        std::vector<HostCall> expected(static_cast<std::size_t>(writes), HostCall::Write);
        expected.insert(expected.end(), {HostCall::FileSync, HostCall::Close, HostCall::Rename,
                                         HostCall::DirectorySync});
        EXPECT_EQ(order, expected) << name;
    }

    std::vector<HostCallTrace> calls;
};

TEST_F(DurableWriteTest, EveryFileIsOnTheDiskBeforeItTakesItsNameAndTheNameAfterIt) {
    struct Writer {
        const char* name;
        std::function<bool()> write;
    };
    tree.makeDirectory("SNT");
    tree.writeFile("SNT/D930504.SNT", "yesterday's, say");
    tree.writeFile("SNT.CFG", "the one before");
    tree.writeFile("HARDDRIV.RPT", "the report before");
    const std::vector<Writer> writers = {
        {"D930504.SNT",
         [&] {
             RecordTables& tables = program->recordTables;
             RecordTable directories{directoryEntrySize, 10}, files{fileEntrySize, 18};
             tables.createTable(directories);
             tables.createTable(files);
             tables.appendRecord(directories, test::makeDirectoryEntry("C:\\", 2).bytes);
             const bool written = writeTrackerFile(trackerFileContext(*program),
                                                   "C:\\SNT\\D930504.SNT", directories, files);
             tables.freeTable(directories);
             tables.freeTable(files);
             return written;
         }},
        {"SNT.CFG",
         [&] {
             return saveConfiguration(program->dos, program->configuration) ==
                    ConfigurationSave::Saved;
         }},
        {"HARDDRIV.RPT",
         [&] {
             prepare({{"C:\\"}, {}}, {{"C:\\"}, {{"NEW.TXT", 1}}});
             ReportRequest request{"C:\\HARDDRIV.RPT", {"OLD.SNT", "93/05/03", "08:00"}, {}, "PC1"};
             return writeReport(reportContext(*program, *stop), request);
         }},
    };
    for (const Writer& writer : writers) {
        calls.clear();
        ASSERT_TRUE(writer.write()) << writer.name;
        expectWrittenThenNamed(writer.name);
    }
    EXPECT_EQ(tree.readFile("SNT/D930504.SNT").size(), 84u);
    EXPECT_EQ(tree.readFile("SNT.CFG").size(), 179u);
    EXPECT_NE(tree.readFile("HARDDRIV.RPT").find("NEW.TXT"), std::string::npos);
    std::vector<std::string> left = tree.list();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"HARDDRIV.RPT", "OLD.SNT", "SNT", "SNT.CFG"}));
    EXPECT_EQ(tree.list("SNT"), std::vector<std::string>{"D930504.SNT"});
}

TEST(TemporaryNameBeside, IsTheNameWithTheExtensionOfThreeDollars) {
    EXPECT_EQ(temporaryNameBeside("C:\\SNT\\D930504A.SNT"), "C:\\SNT\\D930504A.$$$");
    EXPECT_EQ(temporaryNameBeside("C:\\SNT.D\\NAME"), "C:\\SNT.D\\NAME.$$$");
    EXPECT_EQ(temporaryNameBeside("C:NAME.SNT"), "C:NAME.$$$");
}

} // namespace
} // namespace snt
