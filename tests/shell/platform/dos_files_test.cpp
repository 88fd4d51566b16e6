#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::TempTree;

std::string readAll(Dos& dos, std::uint16_t handle) {
    std::string content;
    std::uint8_t buffer[7];
    while (true) {
        DosResult<std::uint16_t> got = dos.readFile(handle, buffer, sizeof buffer);
        if (got.carry() || got.value == 0) break;
        content.append(reinterpret_cast<char*>(buffer), got.value);
    }
    return content;
}

DosResult<std::uint16_t> write(Dos& dos, std::uint16_t handle, const std::string& text) {
    return dos.writeFile(handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint16_t>(text.size()));
}

TEST(DosFiles, CreateWriteCloseThenOpenReadSeek) {
    TempTree tree;
    tree.makeDirectory("snt");
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> created = dos->createFile("C:\\SNT\\d930504a.snt");
    ASSERT_TRUE(created.ok());
    EXPECT_GE(created.value, 5);
    EXPECT_EQ(write(*dos, created.value, "hello, world").value, 12);
    ASSERT_TRUE(dos->closeFile(created.value).ok());
    EXPECT_EQ(tree.readFile("snt/D930504A.SNT"), "hello, world"); // made in upper case

    DosResult<std::uint16_t> opened = dos->openFile("c:\\snt\\D930504A.SNT", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "hello, world");
    EXPECT_EQ(dos->seekFile(opened.value, seek_origin::start, 7).value, 7u);
    EXPECT_EQ(readAll(*dos, opened.value), "world");
    EXPECT_EQ(dos->seekFile(opened.value, seek_origin::end, static_cast<std::uint32_t>(-5)).value,
              7u);
    // Read only: writing fails.
    EXPECT_EQ(write(*dos, opened.value, "x").error, dos_error::accessDenied);
    ASSERT_TRUE(dos->closeFile(opened.value).ok());
    EXPECT_EQ(dos->closeFile(opened.value).error, dos_error::invalidHandle);
    EXPECT_EQ(dos->readFile(99, nullptr, 0).error, dos_error::invalidHandle);
}

TEST(DosFiles, LongComponentsAreCutToEightPlusThree) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> created = dos->createFile("C:\\D930504AB.SNTX");
    ASSERT_TRUE(created.ok());
    dos->closeFile(created.value);
    EXPECT_TRUE(tree.exists("D930504A.SNT"));
    DosResult<std::uint16_t> opened = dos->openFile("C:\\D930504A.SNT", open_mode::readOnly);
    EXPECT_TRUE(opened.ok());
    dos->closeFile(opened.value);
}

TEST(DosFiles, CreatingOverAFileEmptiesItAndBadNamesAreRefused) {
    TempTree tree;
    tree.writeFile("report.rpt", "old content");
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> created = dos->createFile("C:\\REPORT.RPT");
    ASSERT_TRUE(created.ok());
    dos->closeFile(created.value);
    EXPECT_EQ(tree.readFile("report.rpt"), ""); // the host entry itself, not a second file
    EXPECT_EQ(tree.list().size(), 1u);

    struct Bad {
        const char* path;
        std::uint16_t error;
    };
    for (const Bad& bad :
         {Bad{"C:\\A+B.TXT", dos_error::pathNotFound}, Bad{"C:\\CON", dos_error::pathNotFound},
          Bad{"C:\\NOWHERE\\X.TXT", dos_error::pathNotFound},
          Bad{"C:\\X.TXT\\", dos_error::pathNotFound}, Bad{"C:\\A\\\\B", dos_error::pathNotFound},
          Bad{"Q:\\X.TXT", dos_error::invalidDrive}, Bad{"1:\\X.TXT", dos_error::invalidDrive},
          Bad{"C:\\", dos_error::accessDenied}})
        EXPECT_EQ(dos->createFile(bad.path).error, bad.error) << bad.path;
}

// A new file never takes the place of a host entry that DOS lists under another name, or not at
// all: the entry is kept as it is and the create is refused.
TEST(DosFiles, CreateNeverOpensAHostEntryDosDoesNotListUnderThatName) {
    TempTree tree;
    TempTree outside;
    tree.writeFile("SNT.CFG", "precious"); // with snt.cfg, both get aliases
    tree.writeFile("snt.cfg", "other");
    tree.makeSymlink(outside.path("escaped"), "HARDDRIV.RPT"); // dangling: not listed
    tree.makeFifo("PIPE.RPT");
    auto dos = test::makeDos(tree);
    int criticalCalls = 0;
    dos->setCriticalErrorHandler([&](const CriticalError&) {
        ++criticalCalls;
        return CriticalAnswer::Fail;
    });
    // A file in the way is told apart from the other entries: its name clashes with another.
    EXPECT_EQ(dos->createFile("C:\\SNT.CFG").error, dos_error::fileExists);
    for (const char* path : {"C:\\HARDDRIV.RPT", "C:\\PIPE.RPT"})
        EXPECT_EQ(dos->createFile(path).error, dos_error::accessDenied) << path;
    EXPECT_EQ(tree.readFile("SNT.CFG"), "precious");
    EXPECT_EQ(tree.readFile("snt.cfg"), "other");
    EXPECT_FALSE(outside.exists("escaped"));
    EXPECT_EQ(criticalCalls, 0);
    EXPECT_EQ(test::namesOf(test::searchAll(*dos, "C:\\*.*")).size(), 2u);
}

TEST(DosFiles, RenameReplacesAFileInOneStepAndRefusesWhatItMustNotReplace) {
    TempTree tree;
    tree.makeDirectory("sub");
    tree.writeFile("new.tmp", "new");
    tree.writeFile("snt.cfg", "old"); // DOS sees it as SNT.CFG
    auto dos = test::makeDos(tree);
    ASSERT_TRUE(dos->renameFile("C:\\NEW.TMP", "C:\\SNT.CFG").ok());
    std::vector<std::string> names = tree.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"snt.cfg", "sub"}));
    EXPECT_EQ(tree.readFile("snt.cfg"), "new"); // the host name stays

    ASSERT_TRUE(dos->renameFile("C:\\SNT.CFG", "C:\\SUB\\moved.cfg").ok());
    EXPECT_EQ(tree.readFile("sub/MOVED.CFG"), "new");
    EXPECT_TRUE(dos->renameFile("C:\\SUB\\MOVED.CFG", "C:\\SUB\\MOVED.CFG").ok());

    tree.writeFile("keep.txt", "precious");
    tree.makeReadOnly("keep.txt");
    tree.writeFile("CASE.TXT", "one"); // with case.txt, both get aliases
    tree.writeFile("case.txt", "two");
    struct Refused {
        const char *from, *to;
        std::uint16_t error;
    };
    for (const Refused& r : {Refused{"C:\\SUB\\MOVED.CFG", "C:\\KEEP.TXT", dos_error::accessDenied},
                             Refused{"C:\\SUB\\MOVED.CFG", "C:\\SUB", dos_error::accessDenied},
                             Refused{"C:\\SUB\\MOVED.CFG", "C:\\CASE.TXT", dos_error::fileExists},
                             Refused{"C:\\SUB\\MOVED.CFG", "C:\\A+B.TXT", dos_error::pathNotFound},
                             Refused{"C:\\SUB\\GONE.CFG", "C:\\X.CFG", dos_error::fileNotFound},
                             Refused{"C:\\SUB", "C:\\OTHER", dos_error::accessDenied},
                             Refused{"C:\\SUB\\MOVED.CFG", "Q:\\X.CFG", dos_error::invalidDrive}}) {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
        EXPECT_EQ(dos->renameFile(r.from, r.to).error, r.error);
    }
    EXPECT_EQ(tree.readFile("sub/MOVED.CFG"), "new");
    EXPECT_EQ(tree.readFile("keep.txt"), "precious");
    EXPECT_EQ(tree.readFile("CASE.TXT"), "one");
    EXPECT_EQ(tree.readFile("case.txt"), "two");
}

TEST(DosFiles, ReadOnlyFilesFollowDosRulesAlsoForRoot) {
    TempTree tree;
    tree.writeFile("keep.txt", "precious");
    tree.makeReadOnly("keep.txt");
    auto dos = test::makeDos(tree);
    EXPECT_EQ(dos->deleteFile("C:\\KEEP.TXT").error, dos_error::accessDenied);
    EXPECT_EQ(dos->createFile("C:\\KEEP.TXT").error, dos_error::accessDenied);
    EXPECT_EQ(dos->openFile("C:\\KEEP.TXT", open_mode::writeOnly).error, dos_error::accessDenied);
    EXPECT_EQ(dos->openFile("C:\\KEEP.TXT", open_mode::readWrite).error, dos_error::accessDenied);
    EXPECT_EQ(tree.readFile("keep.txt"), "precious");
    DosResult<std::uint16_t> opened = dos->openFile("C:\\KEEP.TXT", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "precious");
    dos->closeFile(opened.value);
}

TEST(DosFiles, DeleteAndOpenReportMissingThings) {
    TempTree tree;
    tree.writeFile("gone.txt");
    tree.makeDirectory("dir");
    auto dos = test::makeDos(tree);
    EXPECT_TRUE(dos->deleteFile("C:\\GONE.TXT").ok());
    EXPECT_FALSE(tree.exists("gone.txt"));
    EXPECT_EQ(dos->deleteFile("C:\\GONE.TXT").error, dos_error::fileNotFound);
    EXPECT_EQ(dos->deleteFile("C:\\DIR").error, dos_error::accessDenied);
    EXPECT_EQ(dos->openFile("C:\\GONE.TXT", 0).error, dos_error::fileNotFound);
    EXPECT_EQ(dos->openFile("C:\\NO\\GONE.TXT", 0).error, dos_error::pathNotFound);
    EXPECT_EQ(dos->openFile("C:\\DIR", 0).error, dos_error::accessDenied);
    EXPECT_EQ(dos->openFile("C:\\DIR", 3).error, dos_error::invalidAccessCode);
}

TEST(DosFiles, ZeroByteWriteCutsTheFileAtThePosition) {
    TempTree tree;
    tree.writeFile("cut.txt", "0123456789");
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> opened = dos->openFile("C:\\CUT.TXT", open_mode::readWrite);
    ASSERT_TRUE(opened.ok());
    dos->seekFile(opened.value, seek_origin::start, 4);
    EXPECT_EQ(dos->writeFile(opened.value, nullptr, 0).value, 0);
    dos->closeFile(opened.value);
    EXPECT_EQ(tree.readFile("cut.txt"), "0123");
}

TEST(DosFiles, SeekTakesFullThirtyTwoBitOffsets) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> created = dos->createFile("C:\\SPARSE.BIN");
    ASSERT_TRUE(created.ok());
    const std::uint32_t far = 3000000000u; // above 2^31
    EXPECT_EQ(dos->seekFile(created.value, seek_origin::start, far).value, far);
    EXPECT_EQ(write(*dos, created.value, "Z").value, 1);
    EXPECT_EQ(dos->seekFile(created.value, seek_origin::current, 0).value, far + 1);
    dos->seekFile(created.value, seek_origin::start, far);
    std::uint8_t byte = 0;
    EXPECT_EQ(dos->readFile(created.value, &byte, 1).value, 1);
    EXPECT_EQ(byte, 'Z');
    EXPECT_EQ(dos->seekFile(created.value, 7, 0).error, dos_error::invalidFunction);
    dos->closeFile(created.value);
}

// Runs in a child process: 0 when the writes came back short, without an error.
int writeIntoFullDisk(Dos& dos) {
    // A file size limit stands in for a full disk: the host refuses the bytes beyond it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    DosResult<std::uint16_t> created = dos.createFile("C:\\FULL.BIN");
    std::string block(4000, 'x');
    DosResult<std::uint16_t> written = write(dos, created.value, block);
    DosResult<std::uint16_t> more = write(dos, created.value, block);
    bool shortWrites =
        created.ok() && written.ok() && written.value == 1000 && more.ok() && more.value == 0;
    return shortWrites ? 0 : 1;
}

TEST(DosFiles, FullDiskGivesAShortWriteNotAnError) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    EXPECT_EXIT(std::exit(writeIntoFullDisk(*dos)), ::testing::ExitedWithCode(0), "");
}

TEST(DosFiles, ClosedFilesAndNewDirectoriesAreDatedByTheEmulatedClock) {
    TempTree tree;
    auto dos = test::makeDos(tree, {"SNT_CLOCK=1993-05-04 10:30"});
    DosResult<std::uint16_t> created = dos->createFile("C:\\DATED.TXT");
    write(*dos, created.value, "x");
    dos->closeFile(created.value);
    ASSERT_TRUE(dos->makeDirectory("C:\\newdir").ok());
    EXPECT_TRUE(tree.exists("NEWDIR"));
    EXPECT_EQ(dos->makeDirectory("C:\\NEWDIR").error, dos_error::accessDenied);
    EXPECT_EQ(dos->makeDirectory("C:\\NO\\SUB").error, dos_error::pathNotFound);
    EXPECT_EQ(dos->makeDirectory("C:\\BAD NAME").error, dos_error::pathNotFound);

    test::Search search = test::searchAll(*dos, "C:\\*.*");
    ASSERT_EQ(search.found.size(), 2u);
    const std::uint16_t may4th1993 = (13 << 9) | (5 << 5) | 4;
    for (const test::Found& found : search.found) {
        EXPECT_EQ(found.date, may4th1993) << found.name;
        EXPECT_EQ(found.time >> 5, (10 << 6) | 30) << found.name; // 10:30, the seconds run on
    }
}

TEST(DosFiles, LongHostNamesResolveThroughTheirShortForms) {
    TempTree tree;
    tree.makeDirectory("My Documents");
    tree.makeDirectory("My Documents/Project Files");
    tree.writeFile("My Documents/Project Files/Annual Report.text", "annual");
    auto dos = test::makeDos(tree);
    std::string host = tree.path("My Documents/Project Files/Annual Report.text");
    std::optional<std::string> dosPath = dos->dosPathOf(host);
    ASSERT_TRUE(dosPath.has_value());
    EXPECT_EQ(*dosPath, "C:\\MYD~03Q1\\" + hashedShortName("Project Files", 0) + "\\" +
                            hashedShortName("Annual Report.text", 0));
    EXPECT_EQ(dos->hostPathOf(*dosPath).value_or(""), host);
    DosResult<std::uint16_t> opened = dos->openFile(*dosPath, open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "annual");
    dos->closeFile(opened.value);
    // ".." climbs, but never above the root.
    EXPECT_EQ(dos->hostPathOf("C:\\..\\..\\MYD~03Q1\\.\\..\\MYD~03Q1").value_or(""),
              tree.path("My Documents"));
}

} // namespace
} // namespace snt
