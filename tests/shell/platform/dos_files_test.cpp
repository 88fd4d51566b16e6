#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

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
    for (const char* path : {"C:\\SNT.CFG", "C:\\HARDDRIV.RPT", "C:\\PIPE.RPT"})
        EXPECT_EQ(dos->createFile(path).error, dos_error::accessDenied) << path;
    EXPECT_EQ(tree.readFile("SNT.CFG"), "precious");
    EXPECT_EQ(tree.readFile("snt.cfg"), "other");
    EXPECT_FALSE(outside.exists("escaped"));
    EXPECT_EQ(criticalCalls, 0);
    EXPECT_EQ(test::namesOf(test::searchAll(*dos, "C:\\*.*")).size(), 2u);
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

// A link to a file is read as that file, but nothing is written through a link: creating over
// it, opening it for writing or emptying it would change a file that may lie off the drive.
TEST(DosFiles, WritesNeverGoThroughALinkReadsDo) {
    TempTree tree;
    TempTree outside;
    outside.writeFile("target", "outside bytes");
    tree.writeFile("inside.txt", "inside bytes");
    tree.makeSymlink(outside.path("target"), "SNT.CFG");
    tree.makeSymlink("inside.txt", "NEAR.TXT"); // a link within the drive is no different
    auto dos = test::makeDos(tree);
    for (const char* path : {"C:\\SNT.CFG", "C:\\NEAR.TXT"}) {
        EXPECT_EQ(dos->createFile(path).error, dos_error::accessDenied) << path;
        EXPECT_EQ(dos->openFile(path, open_mode::writeOnly).error, dos_error::accessDenied) << path;
        EXPECT_EQ(dos->openFile(path, open_mode::readWrite).error, dos_error::accessDenied) << path;
    }
    EXPECT_EQ(outside.readFile("target"), "outside bytes");
    EXPECT_EQ(tree.readFile("inside.txt"), "inside bytes");

    DosResult<std::uint16_t> opened = dos->openFile("C:\\SNT.CFG", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "outside bytes");
    dos->closeFile(opened.value);
    test::Search search = test::searchAll(*dos, "C:\\SNT.CFG");
    ASSERT_EQ(search.found.size(), 1u);
    EXPECT_EQ(search.found[0].size, 13u);
    // Deleting takes the link away, never its target.
    EXPECT_TRUE(dos->deleteFile("C:\\SNT.CFG").ok());
    EXPECT_FALSE(tree.exists("SNT.CFG"));
    EXPECT_EQ(outside.readFile("target"), "outside bytes");
}

// Another process swaps a directory on the way for a link to somewhere else once the path is
// resolved: whatever the call opens, creates or removes stays in the directory it resolved.
TEST(DosFiles, ADirectorySwappedForALinkAfterResolvingLeadsNowhereElse) {
    TempTree tree;
    TempTree outside;
    tree.makeDirectory("a");
    tree.makeDirectory("a/b");
    tree.writeFile("a/b/keep.txt", "inside");
    outside.makeDirectory("b");
    outside.writeFile("b/keep.txt", "outside");
    auto dos = test::makeDos(tree);

    struct Swap {
        std::string component; // in the tree
        std::string target;    // what the link in its place names
    };
    for (const Swap& swap : {Swap{"a", outside.root()}, Swap{"a/b", outside.path("b")}}) {
        SCOPED_TRACE(swap.component);
        const std::string original = tree.path(swap.component);
        const std::string moved = original + ".moved";
        auto attempt = [&](const std::function<void()>& call) {
            dos->setResolvedPathHook([&] {
                ASSERT_EQ(::rename(original.c_str(), moved.c_str()), 0);
                ASSERT_EQ(::symlink(swap.target.c_str(), original.c_str()), 0);
            });
            call();
            dos->setResolvedPathHook(nullptr);
            if (tree.exists(swap.component + ".moved")) {
                ASSERT_EQ(::unlink(original.c_str()), 0);
                ASSERT_EQ(::rename(moved.c_str(), original.c_str()), 0);
            }
        };

        attempt([&] {
            DosResult<std::uint16_t> created = dos->createFile("C:\\A\\B\\NEW.TXT");
            if (created.ok()) {
                write(*dos, created.value, "new");
                dos->closeFile(created.value);
            }
        });
        attempt([&] {
            DosResult<std::uint16_t> opened =
                dos->openFile("C:\\A\\B\\KEEP.TXT", open_mode::readWrite);
            if (opened.ok()) {
                write(*dos, opened.value, "X");
                dos->closeFile(opened.value);
            }
        });
        attempt([&] {
            DosResult<std::uint16_t> opened =
                dos->openFile("C:\\A\\B\\KEEP.TXT", open_mode::readOnly);
            if (opened.ok()) {
                EXPECT_NE(readAll(*dos, opened.value), "outside");
                dos->closeFile(opened.value);
            }
        });
        attempt([&] { dos->makeDirectory("C:\\A\\B\\NEWDIR"); });
        attempt([&] { dos->deleteFile("C:\\A\\B\\KEEP.TXT"); });

        EXPECT_EQ(outside.list("b"), (std::vector<std::string>{"keep.txt"}));
        EXPECT_EQ(outside.readFile("b/keep.txt"), "outside");
        EXPECT_EQ(tree.readFile("a/b/NEW.TXT"), "new");
        EXPECT_TRUE(tree.exists("a/b/NEWDIR"));
        EXPECT_FALSE(tree.exists("a/b/keep.txt"));
        tree.remove("a/b/NEW.TXT");
        tree.remove("a/b/NEWDIR");
        tree.writeFile("a/b/keep.txt", "inside");
    }
}

} // namespace
} // namespace snt
