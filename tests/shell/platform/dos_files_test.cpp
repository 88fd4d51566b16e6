/*
 * Runs the file calls of the DOS layer against real host directories and checks both the DOS
 * result and what is left on the host. A test lays out host entries in a TempTree, makes a Dos
 * over it, calls it with DOS paths and then reads the tree back directly, so a call that reports
 * success but touches the wrong entry still fails. Handles come from a create or an open and carry
 * their own position through reads, writes and seeks until they are closed. The largest test
 * repeats each step on a twin file with plain host calls and compares the two. Two tests work in a
 * child process, because they change limits that hold for the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::TempTree;

// Reads from the handle's current position and leaves it at the end, so a caller that wants the
// text again must seek first. An error ends the loop just as the end of the file does, and the
// text read so far is returned without a sign of it.
std::string readAll(Dos& dos, std::uint16_t handle) {
    std::string content;
    // Smaller than the texts used here, so that one text takes several reads: "hello, world" comes
    // as 7 bytes, then 5, then a read of 0 that ends the loop.
    std::uint8_t buffer[7];
    while (true) {
        DosResult<std::uint16_t> got = dos.readFile(handle, buffer, sizeof buffer);
        if (got.carry() || got.value == 0) break;
        content.append(reinterpret_cast<char*>(buffer), got.value);
    }
    return content;
}

// The count is cut to 16 bits, so a text must stay under 65,536 bytes. An empty text makes a write
// of zero bytes, which cuts the file at its position instead of doing nothing.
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
    // Handles 0 to 4 are the standard devices that DOS opens for a program, so the first file gets
    // 5 or more.
    EXPECT_GE(created.value, 5);
    EXPECT_EQ(write(*dos, created.value, "hello, world").value, 12);
    ASSERT_TRUE(dos->closeFile(created.value).ok());
    EXPECT_EQ(tree.readFile("snt/D930504A.SNT"), "hello, world"); // made in upper case

    DosResult<std::uint16_t> opened = dos->openFile("c:\\snt\\D930504A.SNT", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "hello, world");
    // The read before this left the position at the end. Offset 7 is just past "hello, ", so the
    // next read gives "world".
    EXPECT_EQ(dos->seekFile(opened.value, seek_origin::start, 7).value, 7u);
    EXPECT_EQ(readAll(*dos, opened.value), "world");
    // From the end the offset counts as signed: -5 travels as 0xFFFFFFFB and must give 12 - 5 = 7,
    // not a position near 4 GB.
    EXPECT_EQ(dos->seekFile(opened.value, seek_origin::end, static_cast<std::uint32_t>(-5)).value,
              7u);
    // Read only: writing fails.
    EXPECT_EQ(write(*dos, opened.value, "x").error, dos_error::accessDenied);
    ASSERT_TRUE(dos->closeFile(opened.value).ok());
    // The first close gave the number up, so the same number is now as invalid as one that was
    // never opened.
    EXPECT_EQ(dos->closeFile(opened.value).error, dos_error::invalidHandle);
    EXPECT_EQ(dos->readFile(99, nullptr, 0).error, dos_error::invalidHandle);
}

TEST(DosFiles, LongComponentsAreCutToEightPlusThree) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    // The name has nine letters and the extension four. Each part is cut by itself, so
    // D930504AB.SNTX becomes D930504A.SNT, and the full 8.3 name opens the same file.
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
    // Both checks are needed: an empty report.rpt shows that the old entry was cut, and a count of
    // one shows that no REPORT.RPT was made beside it.
    EXPECT_EQ(tree.readFile("report.rpt"), ""); // the host entry itself, not a second file
    EXPECT_EQ(tree.list().size(), 1u);

    struct Bad {
        const char* path;
        std::uint16_t error;
    };
    // A bad character, a device name, a missing directory, a closing backslash and an empty
    // component all count as a path not found. A letter without a drive and a digit in its place
    // are drive errors, and the root itself is there but cannot be made as a file.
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
    // The oldest of three names that meet, a dangling link, holds SNT.CFG; the two files take
    // aliases.
    tree.makeSymlink(outside.path("gone"), "snt.cfg");
    // The order of birth decides which entry holds the plain name. Without the wait the link and
    // the files could carry the same time, and the link would not surely be the oldest.
    test::waitForLaterBirth();
    tree.writeFile("SNT.CFG", "precious");
    tree.writeFile("Snt.Cfg", "other");
    tree.makeSymlink(outside.path("escaped"), "HARDDRIV.RPT"); // dangling: not listed
    tree.makeFifo("PIPE.RPT");
    auto dos = test::makeDos(tree);
    // Counts calls of the handler so that the end of the test can show that these refusals come
    // back as plain errors and do not raise a critical error.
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
    EXPECT_EQ(tree.readFile("Snt.Cfg"), "other");
    // A host create that followed the dangling link would have made this file outside the drive.
    EXPECT_FALSE(outside.exists("escaped"));
    EXPECT_EQ(criticalCalls, 0);
    // The two regular files are listed, one entry each. The two dangling links and the FIFO are
    // not.
    EXPECT_EQ(test::namesOf(test::searchAll(*dos, "C:\\*.*")).size(), 2u);
}

TEST(DosFiles, RenameReplacesAFileInOneStepAndRefusesWhatItMustNotReplace) {
    TempTree tree;
    tree.makeDirectory("sub");
    tree.writeFile("new.tmp", "new");
    tree.writeFile("snt.cfg", "old"); // DOS sees it as SNT.CFG
    auto dos = test::makeDos(tree);
    ASSERT_TRUE(dos->renameFile("C:\\NEW.TMP", "C:\\SNT.CFG").ok());
    // Sorted so that the check does not hang on the order in which the tree lists its entries.
    std::vector<std::string> names = tree.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"snt.cfg", "sub"}));
    EXPECT_EQ(tree.readFile("snt.cfg"), "new"); // the host name stays

    // No entry stands under the new name here, so the name is made from the DOS path in upper
    // case. In the rename above the entry that was replaced lent its own spelling, snt.cfg.
    ASSERT_TRUE(dos->renameFile("C:\\SNT.CFG", "C:\\SUB\\moved.cfg").ok());
    EXPECT_EQ(tree.readFile("sub/MOVED.CFG"), "new");
    // A rename onto itself must succeed and keep the file. The content check after the refusals
    // would show it if the file had been removed as its own target.
    EXPECT_TRUE(dos->renameFile("C:\\SUB\\MOVED.CFG", "C:\\SUB\\MOVED.CFG").ok());

    // These entries are added on the host after the Dos has already worked in the directory, so
    // the refusals below also need it to notice what changed there in the meantime.
    tree.writeFile("keep.txt", "precious");
    tree.makeReadOnly("keep.txt");
    // The older entry, a dangling link, holds CASE.TXT: the file CASE.TXT has an alias.
    tree.makeSymlink("nowhere", "case.txt");
    test::waitForLaterBirth();
    tree.writeFile("CASE.TXT", "one");
    struct Refused {
        const char *from, *to;
        std::uint16_t error;
    };
    // A directory is refused both as the target and as the source. The source MOVED.CFG is used
    // again and again, so a refusal that had already moved or removed it would also spoil the
    // cases that follow.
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
    EXPECT_EQ(tree.list().size(), 4u); // sub, keep.txt, the link case.txt and CASE.TXT
}

// The host would let some of these calls through: root may write to a read-only file, and a delete
// on the host depends on the rights of the directory, not of the file. The refusal therefore has
// to come from the layer's own check.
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
    // The access code is judged before the path: the same directory gave access denied with code
    // 0, while 3, which is outside 0 to 2, is refused as a code.
    EXPECT_EQ(dos->openFile("C:\\DIR", 3).error, dos_error::invalidAccessCode);
}

TEST(DosFiles, ZeroByteWriteCutsTheFileAtThePosition) {
    TempTree tree;
    tree.writeFile("cut.txt", "0123456789");
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> opened = dos->openFile("C:\\CUT.TXT", open_mode::readWrite);
    ASSERT_TRUE(opened.ok());
    dos->seekFile(opened.value, seek_origin::start, 4);
    // With no bytes to write the buffer is not needed, hence the null. The position 4 becomes the
    // new length and "0123" is left.
    EXPECT_EQ(dos->writeFile(opened.value, nullptr, 0).value, 0);
    dos->closeFile(opened.value);
    EXPECT_EQ(tree.readFile("cut.txt"), "0123");
}

TEST(DosFiles, SeekTakesFullThirtyTwoBitOffsets) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> created = dos->createFile("C:\\SPARSE.BIN");
    ASSERT_TRUE(created.ok());
    // As a signed 32-bit number this would be negative, so the test fails if an offset from the
    // start is treated as signed anywhere on the way.
    const std::uint32_t far = 3000000000u; // above 2^31
    EXPECT_EQ(dos->seekFile(created.value, seek_origin::start, far).value, far);
    EXPECT_EQ(write(*dos, created.value, "Z").value, 1);
    // A seek by 0 from the current position only reports it: the one byte written moved it to
    // 3,000,000,001.
    EXPECT_EQ(dos->seekFile(created.value, seek_origin::current, 0).value, far + 1);
    dos->seekFile(created.value, seek_origin::start, far);
    std::uint8_t byte = 0;
    EXPECT_EQ(dos->readFile(created.value, &byte, 1).value, 1);
    EXPECT_EQ(byte, 'Z');
    // The origins are 0, 1 and 2. Another value is refused as an invalid function, not taken as
    // one of the three.
    EXPECT_EQ(dos->seekFile(created.value, 7, 0).error, dos_error::invalidFunction);
    dos->closeFile(created.value);
}

// Runs in a child process: 0 when the writes came back short, without an error.
int writeIntoFullDisk(Dos& dos) {
    // A file size limit stands in for a full disk: the host refuses the bytes beyond it.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write at the limit fails with an error instead of ending the
    // process. The hard limit is lowered too, and a process without privileges cannot raise that
    // again, which is one more reason to run this in a child.
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    DosResult<std::uint16_t> created = dos.createFile("C:\\FULL.BIN");
    std::string block(4000, 'x');
    DosResult<std::uint16_t> written = write(dos, created.value, block);
    DosResult<std::uint16_t> more = write(dos, created.value, block);
    // Of the first 4000 bytes 1000 fit, so the count is 1000. The second write starts at the limit
    // and stores none, and it must still come back as a success with a count of 0.
    bool shortWrites =
        created.ok() && written.ok() && written.value == 1000 && more.ok() && more.value == 0;
    return shortWrites ? 0 : 1;
}

TEST(DosFiles, FullDiskGivesAShortWriteNotAnError) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    // The statement runs in a child, so neither the size limit nor the ignored signal reaches the
    // tests that follow.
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
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 1993 - 1980 = 13, so the value is 6656 + 160 + 4 = 6820.
    const std::uint16_t may4th1993 = (13 << 9) | (5 << 5) | 4;
    for (const test::Found& found : search.found) {
        EXPECT_EQ(found.date, may4th1993) << found.name;
        // A DOS time has the hour from bit 11, the minute from bit 5 and the seconds below. The
        // shift drops the seconds, and 10:30 is then 640 + 30 = 670.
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
    // The first alias is written out, so a change in how aliases are hashed fails here. The other
    // two come from the same function as the code under test and would change along with it.
    EXPECT_EQ(*dosPath, "C:\\M~MAD786\\" + hashedShortName("Project Files", 0) + "\\" +
                            hashedShortName("Annual Report.text", 0));
    // The way back must give the very host path it began with, long names, spaces and lower case
    // included.
    EXPECT_EQ(dos->hostPathOf(*dosPath).value_or(""), host);
    DosResult<std::uint16_t> opened = dos->openFile(*dosPath, open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*dos, opened.value), "annual");
    dos->closeFile(opened.value);
    // ".." climbs, but never above the root.
    EXPECT_EQ(dos->hostPathOf("C:\\..\\..\\M~MAD786\\.\\..\\M~MAD786").value_or(""),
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
    // The length of "outside bytes", so the search gives the size of the file the link leads to,
    // not that of the link.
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
    // The two swaps replace the upper and the lower directory of the same path. Either link leads
    // to the same b/keep.txt outside, so one set of checks serves both.
    for (const Swap& swap : {Swap{"a", outside.root()}, Swap{"a/b", outside.path("b")}}) {
        SCOPED_TRACE(swap.component);
        const std::string original = tree.path(swap.component);
        const std::string moved = original + ".moved";
        // Runs one call with the swap made in the middle of it: the hook moves the real directory
        // aside and puts the link in its place, after the path is resolved and before the call
        // acts. Afterwards the tree is put back for the next attempt.
        auto attempt = [&](const std::function<void()>& call) {
            dos->setResolvedPathHook([&] {
                ASSERT_EQ(::rename(original.c_str(), moved.c_str()), 0);
                ASSERT_EQ(::symlink(swap.target.c_str(), original.c_str()), 0);
            });
            call();
            dos->setResolvedPathHook(nullptr);
            // When the hook did not run, nothing was moved and there is nothing to undo. Otherwise
            // the link has to go first, since a directory cannot be renamed over it; unlink
            // removes the link and leaves its target alone.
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
            // The open may succeed or be refused, as only the place it leads to matters. On
            // success the first byte is overwritten and "inside" becomes "Xnside", which is why
            // the read below is compared with the outside text and not with a fixed inside one.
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

        // Nothing was made, changed or removed behind the link. The checks on the tree then show
        // that the create, the new directory and the delete did take effect in the moved
        // directory.
        EXPECT_EQ(outside.list("b"), (std::vector<std::string>{"keep.txt"}));
        EXPECT_EQ(outside.readFile("b/keep.txt"), "outside");
        EXPECT_EQ(tree.readFile("a/b/NEW.TXT"), "new");
        EXPECT_TRUE(tree.exists("a/b/NEWDIR"));
        EXPECT_FALSE(tree.exists("a/b/keep.txt"));
        // Restores the starting state, since the second swap expects keep.txt to be there and the
        // two new names to be free.
        tree.remove("a/b/NEW.TXT");
        tree.remove("a/b/NEWDIR");
        tree.writeFile("a/b/keep.txt", "inside");
    }
}

// Every read, seek and write through the layer gives what the same calls straight on the host
// give, whatever the layer reads ahead of a handle: positions, short reads at the end, errors,
// and writes on the same or another handle between the reads.
TEST(DosFiles, ReadsSeeksAndWritesGiveWhatTheHostGives) {
    struct Step {
        char call;  // r: read a bytes; s: seek from origin a by b; w: write a bytes of 'A' + b
        int handle; // 0 and 1 read and write, 2 only writes
        std::int64_t a = 0, b = 0;
    };
    using Steps = std::vector<Step>;
    std::vector<Steps> sequences;
    Steps lines;
    for (int i = 0; i < 3900; ++i)
        lines.push_back({'r', 0, 26});
    // 3846 whole lines make 99,996 bytes, the next read gives the last 7, and the 53 reads after
    // it give 0.
    sequences.push_back(lines); // 100,003 bytes: a short line at the end, then nothing
    // The first read runs from 32,760 to 32,786 and so crosses 32,768, where a block may well end.
    // The step back by 100 must count from 32,812, where the caller stands, not from where the
    // host's own position may be after reading ahead. The last seek reports 72,764.
    sequences.push_back({{'s', 0, 0, 32760},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 0, 1, -100},
                         {'r', 0, 26},
                         {'r', 0, 40000},
                         {'r', 0, 26},
                         {'s', 0, 1, 0}});
    // Ten bytes before the end a read of 26 gives 10 and the next gives 0. The return to the start
    // then has to make the handle readable again.
    sequences.push_back({{'r', 0, 26},
                         {'s', 0, 2, -10},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 0, 0, 0},
                         {'r', 0, 40000},
                         {'r', 0, 26},
                         {'r', 0, 1}});
    // Handle 0 stands at 78 when handle 1 writes ten X at 80. Its next read covers 78 to 103 and
    // must show them, even if those bytes had been read ahead before the write.
    sequences.push_back({{'r', 0, 26},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 1, 0, 80},
                         {'w', 1, 10, 23},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 0, 0, 85},
                         {'r', 0, 10}});
    // The write must land at 26, right after the bytes the caller has read, however far the layer
    // has read ahead. The second write lands at 66 in the same way, and reading goes on from 69.
    sequences.push_back({{'r', 0, 26},
                         {'w', 0, 5, 24},
                         {'s', 0, 0, 0},
                         {'r', 0, 40},
                         {'r', 0, 26},
                         {'w', 0, 3, 1},
                         {'r', 0, 26}});
    // The write of zero bytes through handle 1 cuts the file to 1000. Handle 0 then gets 10 bytes
    // from 990, then none, and finds the end at 1000; bytes kept from before the cut must not come
    // back.
    sequences.push_back({{'r', 0, 26},
                         {'s', 1, 0, 1000},
                         {'w', 1, 0, 0},
                         {'s', 0, 0, 990},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 0, 2, 0}});
    // Handle 0 reads 26, 4 and 0 bytes up to the end. After handle 1 adds 100 bytes it must go on
    // and get 26 and then 74, so an end once seen may not be remembered as final.
    sequences.push_back({{'s', 0, 2, -30},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'r', 0, 26},
                         {'s', 1, 2, 0},
                         {'w', 1, 100, 2},
                         {'r', 0, 26},
                         {'r', 0, 200}});
    // A read through the handle that only writes must fail. What that handle then writes at 50 to
    // 75 must show when handle 0 reads from 40.
    sequences.push_back({{'r', 2, 26},
                         {'s', 2, 0, 50},
                         {'w', 2, 26, 3},
                         {'r', 0, 26},
                         {'s', 0, 0, 40},
                         {'r', 0, 26}});
    // Steps at the edges: a seek before the start fails and leaves the position at 0, and ten past
    // 0xFFFFFFFF no longer fits in 32 bits. The write at 200,000 leaves a gap of zeros, so the
    // last read, from 199,990, gives ten zeros and four F.
    sequences.push_back({{'s', 0, 1, -1},
                         {'r', 0, 26},
                         {'s', 0, 0, 0xFFFFFFFF},
                         {'s', 0, 1, 10},
                         {'r', 0, 26},
                         {'s', 0, 0, 200000},
                         {'r', 0, 26},
                         {'w', 0, 4, 5},
                         {'s', 0, 0, 199990},
                         {'r', 0, 26}});

    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Mixed bytes
    // also make a read from the wrong place differ, which a file of one repeated letter would
    // hide.
    std::string content(100003, '\0');
    std::mt19937 random(7);
    for (char& c : content)
        c = static_cast<char>(random());
    for (std::size_t n = 0; n < sequences.size(); ++n) {
        SCOPED_TRACE("sequence " + std::to_string(n));
        TempTree tree;
        tree.writeFile("DATA.BIN", content);
        tree.writeFile("host.bin", content);
        auto dos = test::makeDos(tree);
        std::uint16_t handles[3];
        int fds[3];
        // The same three opens are made on both files, each with a position of its own, so handle
        // h and fd h can be moved in step.
        for (int h = 0; h < 3; ++h) {
            const bool writeOnly = h == 2;
            DosResult<std::uint16_t> opened = dos->openFile(
                "C:\\DATA.BIN", writeOnly ? open_mode::writeOnly : open_mode::readWrite);
            ASSERT_TRUE(opened.ok());
            handles[h] = opened.value;
            fds[h] = ::open(tree.path("host.bin").c_str(), writeOnly ? O_WRONLY : O_RDWR);
            ASSERT_GE(fds[h], 0);
        }
        for (std::size_t i = 0; i < sequences[n].size(); ++i) {
            const Step& step = sequences[n][i];
            SCOPED_TRACE("step " + std::to_string(i));
            const std::uint16_t handle = handles[step.handle];
            const int fd = fds[step.handle];
            if (step.call == 'r') {
                std::string got(static_cast<std::size_t>(step.a), '\0'), want = got;
                DosResult<std::uint16_t> read =
                    dos->readFile(handle, reinterpret_cast<std::uint8_t*>(got.data()),
                                  static_cast<std::uint16_t>(step.a));
                std::size_t done = 0;
                ssize_t host = 0;
                // The host may return fewer bytes than asked for, so its reads are added up until
                // the buffer is full or the end is reached. A DOS read is expected to give that
                // whole count in one call.
                while (done < want.size() &&
                       (host = ::read(fd, want.data() + done, want.size() - done)) > 0)
                    done += static_cast<std::size_t>(host);
                ASSERT_EQ(read.carry(), host < 0);
                if (host < 0) {
                    EXPECT_EQ(read.error, dos_error::invalidHandle);
                    continue;
                }
                ASSERT_EQ(read.value, done);
                EXPECT_EQ(got.substr(0, done), want.substr(0, done));
            } else if (step.call == 's') {
                DosResult<std::uint32_t> moved = dos->seekFile(
                    handle, static_cast<std::uint8_t>(step.a), static_cast<std::uint32_t>(step.b));
                const int whence = step.a == 0 ? SEEK_SET : step.a == 1 ? SEEK_CUR : SEEK_END;
                // From the start the offset is unsigned, so 0xFFFFFFFF means 4,294,967,295. From
                // the other two origins it keeps its sign, and -100 goes to lseek as it is while
                // the DOS call gets it as 0xFFFFFF9C.
                const off_t offset = step.a == 0 ? static_cast<off_t>(step.b & 0xFFFFFFFF)
                                                 : static_cast<off_t>(step.b);
                const off_t host = ::lseek(fd, offset, whence);
                // The host accepts positions beyond 32 bits, which a DOS call cannot return, so
                // the layer must report an error there. The host's position has then moved on by
                // itself; the sequence that does this reads past the end next and seeks from the
                // start after that, which brings the two together again.
                ASSERT_EQ(moved.carry(), host < 0 || host > 0xFFFFFFFFLL);
                if (moved.ok()) {
                    EXPECT_EQ(moved.value, static_cast<std::uint64_t>(host));
                }
            } else {
                std::string bytes(static_cast<std::size_t>(step.a),
                                  static_cast<char>('A' + step.b));
                DosResult<std::uint16_t> written = write(*dos, handle, bytes);
                ASSERT_TRUE(written.ok());
                // A host write of zero bytes leaves a file as it is, so the cut that DOS makes is
                // done on the twin with ftruncate at its current position.
                if (bytes.empty()) {
                    ASSERT_EQ(::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR)), 0);
                } else {
                    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
                              static_cast<ssize_t>(bytes.size()));
                }
                EXPECT_EQ(written.value, bytes.size());
            }
        }
        // The handles are closed before the files are compared, so the comparison covers
        // everything the layer has done by the end of its closes.
        for (int h = 0; h < 3; ++h) {
            dos->closeFile(handles[h]);
            ::close(fds[h]);
        }
        EXPECT_EQ(tree.readFile("DATA.BIN"), tree.readFile("host.bin"));
    }
}

TEST(DosFiles, AFileReadInLinesIsReadFromTheHostInBlocks) {
    TempTree tree;
    tree.writeFile("TRACKER.SNT", std::string(26 * 20000, 'x'));
    auto dos = test::makeDos(tree);
    DosResult<std::uint16_t> opened = dos->openFile("C:\\TRACKER.SNT", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    std::uint8_t line[26];
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(dos->readFile(opened.value, line, sizeof line).value, 26);
    EXPECT_EQ(dos->readFile(opened.value, line, sizeof line).value, 0);
    // 520,000 bytes: a few dozen host reads, not twenty thousand.
    EXPECT_LE(dos->hostReads().fileReads, 40u);
    dos->closeFile(opened.value);
}

// DOS paths of any length: a deep host tree gives paths far past DOS's 64 characters.
TEST(DosFiles, PathsLongerThanDosEverHadWork) {
    TempTree tree;
    std::string host = "", dos = "C:";
    for (int i = 0; i < 20; ++i) {
        host += (i ? "/" : "") + std::string("Level ") + std::to_string(i);
        // The space and the small letters keep the host name from being a DOS name, so each level
        // is reached through its hashed alias.
        dos += "\\" + hashedShortName("Level " + std::to_string(i), 0);
        tree.makeDirectory(host);
    }
    // An alias has at most eight letters here, so with its backslash a level adds up to 9 and the
    // whole path reaches 2 + 20 * 9 = 182. The check makes sure the path really is long before the
    // calls are judged.
    ASSERT_GT(dos.size(), 170u);
    tree.writeFile(host + "/deep.txt", "deep");
    auto machine = test::makeDos(tree);
    DosResult<std::uint16_t> opened = machine->openFile(dos + "\\DEEP.TXT", open_mode::readOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*machine, opened.value), "deep");
    machine->closeFile(opened.value);
    DosResult<std::uint16_t> created = machine->createFile(dos + "\\NEW.TXT");
    ASSERT_TRUE(created.ok());
    machine->closeFile(created.value);
    EXPECT_TRUE(tree.exists(host + "/NEW.TXT"));
    EXPECT_EQ(test::namesOf(test::searchAll(*machine, dos + "\\*.TXT")),
              (std::vector<std::string>{"DEEP.TXT", "NEW.TXT"}));
    EXPECT_EQ(machine->dosPathOf(tree.path(host)).value_or(""), dos);
}

// Runs in a child process: 0 when a deep file could be opened, created beside and listed with
// only a few file handles left, the directories the layer holds open given up for them.
int deepCallsWithFewHandles(Dos& dos, const std::string& directory) {
    // The limit below works on handle numbers, not on how many are open, so the highest number in
    // use is needed first.
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) highest = fd;
    std::vector<int> fillers; // the gaps below the highest handle, filled
    // An open takes the lowest free number, so the loop fills each gap below the highest one. The
    // open that ends the loop gets the number just above it, which is kept in the list to be
    // closed with the others.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) < highest;)
        fillers.push_back(fd);
    fillers.push_back(highest + 1);
    // Beyond what is open now: room for three handles, not for the whole way down.
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit few = before;
    // Numbers below the limit may be used. With 9 as the highest, 10 is the last filler and the
    // limit is 14, which leaves 11, 12 and 13. Only the soft limit is lowered, so it can be raised
    // again at the end.
    few.rlim_cur = static_cast<rlim_t>(highest + 5);
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
    // Each step that fails returns a number of its own, so the exit code tells which one it was.
    // As a lambda it can return early and the limit and the fillers are still put back afterwards.
    auto calls = [&] {
        DosResult<std::uint16_t> opened =
            dos.openFile(directory + "\\DEEP.TXT", open_mode::readOnly);
        if (opened.carry()) return 3;
        std::uint8_t bytes[4];
        if (dos.readFile(opened.value, bytes, 4).value != 4) return 4;
        dos.closeFile(opened.value);
        DosResult<std::uint16_t> created = dos.createFile(directory + "\\NEW.TXT");
        if (created.carry()) return 5;
        dos.closeFile(created.value);
        if (test::namesOf(test::searchAll(dos, directory + "\\*.*")) !=
            std::vector<std::string>{".", "..", "DEEP.TXT", "NEW.TXT"})
            return 6;
        return 0;
    };
    const int result = calls();
    // The process ends with handles to spare, as the sanitizers want.
    setrlimit(RLIMIT_NOFILE, &before);
    for (int fd : fillers)
        ::close(fd);
    return result;
}

TEST(DosFiles, FewFileHandlesLeftStillReachDeepFiles) {
    TempTree tree;
    std::string host = "", dos = "C:";
    for (int i = 0; i < 12; ++i) {
        host += (i ? "/" : "") + std::string("D") + std::to_string(i);
        dos += "\\D" + std::to_string(i);
        tree.makeDirectory(host);
    }
    tree.writeFile(host + "/deep.txt", "deep");
    auto machine = test::makeDos(tree);
    // A forked child has only the thread that called fork, so the count is set to 0 before
    // EXPECT_EXIT starts one.
    machine->setReadAheadThreads(0);
    // The path is twelve directories deep and the child has room for three handles, so holding
    // each directory on the way open would fail.
    EXPECT_EXIT(std::exit(deepCallsWithFewHandles(*machine, dos)), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
} // namespace snt
