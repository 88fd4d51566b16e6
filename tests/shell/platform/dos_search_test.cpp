#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"
#include "support/permission_checks.h"

namespace snt {
namespace {

using test::namesOf;
using test::searchAll;
using test::TempTree;
using Names = std::vector<std::string>;

TEST(DosSearch, RootWithNothingInItAnswersNoMoreFilesAtOnce) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    // A root has no dot entries, so the very first call fails, unlike in an empty subdirectory.
    test::Search search = searchAll(*dos, "C:\\*.*");
    EXPECT_TRUE(search.found.empty());
    EXPECT_EQ(search.firstError, dos_error::noMoreFiles);
}

TEST(DosSearch, EmptySubdirectoryHoldsDotAndDotDotThenNoMoreFiles) {
    TempTree tree;
    tree.makeDirectory("empty");
    auto dos = test::makeDos(tree);
    test::Search search = searchAll(*dos, "C:\\EMPTY\\*.*");
    EXPECT_EQ(namesOf(search), (Names{".", ".."}));
    // Reading found[0] relies on the dot entries being there.
    EXPECT_EQ(search.found[0].attributes, dos_attribute::directory);
    EXPECT_EQ(search.endError, dos_error::noMoreFiles);
    // Without the directory bit in the mask they are not found.
    EXPECT_EQ(searchAll(*dos, "C:\\EMPTY\\*.*", 0x27).firstError, dos_error::noMoreFiles);
}

TEST(DosSearch, MissingDirectoryAndUnmappedDriveFail) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    // A missing directory is a path error, while a missing name in an existing directory only ends
    // the search with noMoreFiles.
    EXPECT_EQ(searchAll(*dos, "C:\\NOWHERE\\*.*").firstError, dos_error::pathNotFound);
    EXPECT_EQ(searchAll(*dos, "Q:\\*.*").firstError, dos_error::invalidDrive);
}

TEST(DosSearch, EntriesComeInShortNameOrderWithTheirMetadata) {
    TempTree tree;
    tree.writeFile("zeta.txt", "12345");
    tree.writeFile("Alpha.doc", "");
    tree.makeDirectory("mid");
    tree.writeFile(".hidden", "x");
    tree.writeFile("locked.txt", "abc");
    tree.makeReadOnly("locked.txt");
    auto dos = test::makeDos(tree);
    test::Search search = searchAll(*dos, "C:\\*.*");
    // The files are created in another order than they are listed in. This check is an ASSERT
    // because the lines after it index into the entries.
    ASSERT_EQ(namesOf(search),
              (Names{"ALPHA.DOC", hashedShortName(".hidden", 0), "LOCKED.TXT", "MID", "ZETA.TXT"}));
    // The leading dot of the host name is what makes the entry hidden.
    const test::Found& hidden = search.found[1];
    EXPECT_EQ(hidden.attributes, dos_attribute::hidden | dos_attribute::archive);
    EXPECT_EQ(search.found[2].attributes, dos_attribute::readOnly | dos_attribute::archive);
    EXPECT_EQ(search.found[3].attributes, dos_attribute::directory);
    EXPECT_EQ(search.found[3].size, 0u);
    EXPECT_EQ(search.found[4].size, 5u);
    EXPECT_EQ(search.found[4].attributes, dos_attribute::archive);

    // Masks: hidden and directory entries only when asked for.
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*", 0x00)),
              (Names{"ALPHA.DOC", "LOCKED.TXT", "ZETA.TXT"}));
    // 0x27 is read-only, hidden, system and archive without the directory bit 0x10, so the hidden
    // file joins and MID stays out.
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*", 0x27)),
              (Names{"ALPHA.DOC", hashedShortName(".hidden", 0), "LOCKED.TXT", "ZETA.TXT"}));
}

TEST(DosSearch, PatternsMatchAsDosMatchesThem) {
    TempTree tree;
    for (const char* name :
         {"d930101.snt", "d930102.snt", "x.snt", "notes.txt", "readme", "sub.dir"})
        tree.writeFile(name);
    tree.makeDirectory("sub");
    auto dos = test::makeDos(tree);
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.SNT")),
              (Names{"D930101.SNT", "D930102.SNT", "X.SNT"}));
    // The question mark stands for the one character that differs, 1 or 2.
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\D93010?.*")), (Names{"D930101.SNT", "D930102.SNT"}));
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*")), (Names{"README", "SUB"})); // no extension
    // A pattern in lower case finds the name too.
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\notes.txt", 0x27)), (Names{"NOTES.TXT"}));
    EXPECT_EQ(searchAll(*dos, "C:\\MISSING.TXT", 0x27).firstError, dos_error::noMoreFiles);
}

// A name that arrives beside one of the same short name, or beside a long name whose alias is the
// same, leaves the name that was there as it was: the newcomer, younger, takes its next alias.
// Siblings that come and go change no name either.
TEST(DosSearch, ShortNamesStayWhenSiblingsComeAndGo) {
    struct Case {
        const char* there;
        const char* arriving;
        std::string thereName;
    };
    const Case cases[] = {
        {"xt_mark.h", "xt_MARK.h", "XT_MARK.H"},
        {"README", "readme", "README"},
        // Two long names whose first aliases are equal.
        {"Quarterly Report 31088.xlsx", "Quarterly Report 43158.xlsx", "Q~7DJ0ZC.XLS"},
        // A long name whose alias is the plain name of the newcomer.
        {"Program Files", "P~FKOBNT", "P~FKOBNT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arriving);
        TempTree tree;
        tree.makeDirectory("dir");
        tree.writeFile("dir/notes.txt");
        tree.writeFile(std::string("dir/") + c.there);
        auto dos = test::makeDos(tree);
        const Names before = namesOf(searchAll(*dos, "C:\\DIR\\*.*"));
        ASSERT_EQ(before, (Names{".", "..", "NOTES.TXT", c.thereName}));

        test::waitForLaterBirth();
        tree.writeFile(std::string("dir/") + c.arriving);
        Names arrived = before;
        arrived.push_back(hashedShortName(c.arriving, 1));
        std::sort(arrived.begin() + 2, arrived.end());
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\DIR\\*.*")), arrived);

        for (int i = 0; i < 50; ++i)
            tree.writeFile("dir/Quarterly Report " + std::to_string(i) + ".xlsx");
        tree.writeFile("dir/third.txt");
        Names during = namesOf(searchAll(*dos, "C:\\DIR\\*.*"));
        for (const std::string& name : arrived)
            EXPECT_NE(std::find(during.begin(), during.end(), name), during.end()) << name;

        for (int i = 0; i < 50; ++i)
            tree.remove("dir/Quarterly Report " + std::to_string(i) + ".xlsx");
        tree.remove("dir/third.txt");
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\DIR\\*.*")), arrived);
        tree.remove(std::string("dir/") + c.arriving);
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\DIR\\*.*")), before);
    }
}

// Every name of a directory takes part when short names meet, whatever its entry is: a file
// younger than a FIFO, a dangling link or a link to a directory of the same name in another case
// gets its next alias, and keeps it as long as the other entry is there.
TEST(DosSearch, NamesClashWithEntriesThatAreNotListed) {
    TempTree tree;
    tree.makeFifo("README");
    tree.makeSymlink("nowhere", "NOTES.TXT");
    tree.makeSymlink("data", "DATA");
    test::waitForLaterBirth();
    tree.writeFile("readme", "r");
    tree.writeFile("notes.txt", "n");
    tree.makeDirectory("data");
    tree.writeFile("plain.txt");
    auto dos = test::makeDos(tree);
    Names names{hashedShortName("data", 1), hashedShortName("notes.txt", 1), "PLAIN.TXT",
                hashedShortName("readme", 1)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), names);
    EXPECT_EQ(dos->openFile("C:\\README", 0).error, dos_error::fileNotFound);
    DosResult<std::uint16_t> opened = dos->openFile("C:\\" + hashedShortName("readme", 1), 0);
    ASSERT_TRUE(opened.ok());
    dos->closeFile(opened.value);
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\" + hashedShortName("data", 1) + "\\*.*")),
              (Names{".", ".."}));
    tree.remove("README");
    tree.remove("NOTES.TXT");
    tree.remove("DATA");
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")),
              (Names{"DATA", "NOTES.TXT", "PLAIN.TXT", "README"}));
}

// A directory that can be listed and not entered (read without search permission) has names but
// no entry whose metadata can be read: its search fails with access denied, as that of one that
// cannot be read at all does, never with "no more files", so that a scan counts it.
TEST(DosSearch, ADirectoryThatCanBeListedButNotEnteredIsAccessDenied) {
    TempTree tree;
    for (const char* name : {"LISTONLY", "NOREAD"}) {
        tree.makeDirectory(name);
        tree.writeFile(std::string(name) + "/FILE.TXT");
        tree.makeDirectory(std::string(name) + "/SUB");
    }
    ASSERT_EQ(::chmod(tree.path("LISTONLY").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(tree.path("NOREAD").c_str(), 0300), 0);
    test::PermissionChecks checks;
    if (!checks.inForce()) GTEST_SKIP() << "the permission overrides cannot be dropped";
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        auto dos = test::makeDos(tree);
        dos->setReadAheadThreads(threads);
        // The walk's first search announces both directories to the read-ahead.
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), (Names{"LISTONLY", "NOREAD"}));
        for (const char* pattern : {"C:\\LISTONLY\\*.*", "C:\\NOREAD\\*.*", "C:\\LISTONLY\\*.TXT"})
            EXPECT_EQ(searchAll(*dos, pattern).firstError, dos_error::accessDenied) << pattern;
    }
}

TEST(DosSearch, DatesAreClampedToWhatDosCanHold) {
    TempTree tree;
    tree.writeFile("old.txt");
    tree.writeFile("future.txt");
    tree.setModified("old.txt", 170000000);       // 1975
    tree.setModified("future.txt", 4500000000LL); // 2112
    auto dos = test::makeDos(tree);
    test::Search search = searchAll(*dos, "C:\\*.*");
    ASSERT_EQ(namesOf(search), (Names{"FUTURE.TXT", "OLD.TXT"}));
    // Index 1 is old.txt, as FUTURE.TXT sorts first. Both times lie years outside the DOS range,
    // so the zone of the machine cannot change the result.
    EXPECT_EQ(search.found[1].date, (0 << 9) | (1 << 5) | 1); // 1980-01-01
    EXPECT_EQ(search.found[1].time, 0);
    EXPECT_EQ(search.found[0].date, (127 << 9) | (12 << 5) | 31); // 2107-12-31
    EXPECT_EQ(search.found[0].time, (23 << 11) | (59 << 5) | 29); // 23:59:58
}

TEST(DosSearch, FilesOfFourGibibytesOrMoreShowTheLargestSize) {
    TempTree tree;
    // Sparse files have the size without taking up the space on disk.
    tree.makeSparse("big.img", 5ull << 30);
    tree.makeSparse("edge.img", 0xFFFFFFFFull);
    auto dos = test::makeDos(tree);
    test::Search search = searchAll(*dos, "C:\\*.*");
    ASSERT_EQ(namesOf(search), (Names{"BIG.IMG", "EDGE.IMG"}));
    // 5 GiB does not fit in the 32-bit size field; cut to its low 32 bits it would show as 1 GiB.
    // The second file is exactly the largest size the field can hold.
    EXPECT_EQ(search.found[0].size, 0xFFFFFFFFu);
    EXPECT_EQ(search.found[1].size, 0xFFFFFFFFu);
}

TEST(DosSearch, FifosDevicesAndDirectoryLinksAreNotListedAndNothingHangs) {
    TempTree tree;
    tree.makeDirectory("dir");
    tree.writeFile("dir/data.txt", "hello");
    tree.makeFifo("dir/pipe");
    tree.makeSymlink(".", "dir/self");      // a loop through a directory link
    tree.makeSymlink("loopb", "dir/loopa"); // a loop of links
    tree.makeSymlink("loopa", "dir/loopb");
    tree.makeSymlink("nothing", "dir/dangling");
    tree.makeSymlink("data.txt", "dir/link.txt"); // a link to a file is the file
    auto dos = test::makeDos(tree);

    // A search that opened the FIFO would hang here (the test's time limit ends it).
    test::Search search = searchAll(*dos, "C:\\DIR\\*.*");
    ASSERT_EQ(namesOf(search), (Names{".", "..", "DATA.TXT", "LINK.TXT"}));
    // The five bytes are those of data.txt, not the length of the link's own text.
    EXPECT_EQ(search.found[3].size, 5u);
    EXPECT_EQ(dos->openFile("C:\\DIR\\PIPE", open_mode::readOnly).error, dos_error::fileNotFound);
    // Links to directories are not only unlisted but cannot be entered by name either, which keeps
    // a walk out of the loop.
    EXPECT_EQ(searchAll(*dos, "C:\\DIR\\SELF\\*.*").firstError, dos_error::pathNotFound);
}

TEST(DosSearch, TwoSearchesInTwoTransferAreasDoNotDisturbEachOther) {
    TempTree tree;
    tree.makeDirectory("a");
    tree.makeDirectory("b");
    tree.writeFile("a/1.txt");
    tree.writeFile("a/2.txt");
    tree.writeFile("b/3.txt");
    auto dos = test::makeDos(tree);
    // The state of a search goes with its transfer area, so each search needs an area of its own
    // that lives as long as the search does.
    std::uint8_t first[diskTransferAreaSize] = {}, second[diskTransferAreaSize] = {};
    auto name = [](const std::uint8_t* area) {
        return std::string(reinterpret_cast<const char*>(area + dta_offset::name));
    };
    dos->setDiskTransferArea(first);
    ASSERT_TRUE(dos->findFirst("C:\\A\\*.TXT", 0x7F).ok());
    EXPECT_EQ(name(first), "1.TXT");
    dos->setDiskTransferArea(second);
    ASSERT_TRUE(dos->findFirst("C:\\B\\*.TXT", 0x7F).ok());
    // The second search runs to its end before the first goes on, so a position shared between
    // them would make the first lose 2.TXT.
    EXPECT_EQ(dos->findNext().error, dos_error::noMoreFiles);
    dos->setDiskTransferArea(first);
    ASSERT_TRUE(dos->findNext().ok());
    EXPECT_EQ(name(first), "2.TXT");
    EXPECT_EQ(dos->findNext().error, dos_error::noMoreFiles);
}

TEST(DosSearch, ChangesOnTheHostShowAtTheNextSearch) {
    TempTree tree;
    auto dos = test::makeDos(tree);
    EXPECT_EQ(searchAll(*dos, "C:\\*.*").firstError, dos_error::noMoreFiles);
    tree.writeFile("new.txt");
    // The same Dos object found the root empty a moment ago and must not answer from that.
    EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), (Names{"NEW.TXT"}));
}

TEST(DosSearch, ScanStaysOnTheDrivesFileSystem) {
    // /proc is a file system of its own below the host root.
    auto dos = test::makeDos({"SNT_DRIVES=Z=/:network"}, "/");
    Names root = namesOf(searchAll(*dos, "Z:\\*.*"));
    EXPECT_EQ(std::find(root.begin(), root.end(), "PROC"), root.end());
    // Shows that the root was really listed, since a missing PROC alone would also fit an empty
    // result. It needs a host with /tmp on the root file system.
    EXPECT_NE(std::find(root.begin(), root.end(), "TMP"), root.end());
}

} // namespace
} // namespace snt
