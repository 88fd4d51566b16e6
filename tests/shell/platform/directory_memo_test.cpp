#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "shell/platform/directory_memo.h"
#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::namesOf;
using test::searchAll;
using test::TempTree;
using Names = std::vector<std::string>;

// Lets every directory made so far settle, so that the layer may remember its names: two
// seconds past the second of its last change.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

struct ReadNames {
    DirectoryStamp stamp;
    std::shared_ptr<const NameMap> names;
};

ReadNames readNames(const std::string& directory) {
    ReadNames read;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    read.stamp = stampOf(st);
    auto names = std::make_shared<NameMap>();
    EXPECT_EQ(readNameMap(fd, *names), 0);
    read.names = names;
    ::close(fd);
    return read;
}

TEST(DirectoryMemo, KeepsANameMapOnlyWhileTheDirectoryIsUnchangedAndSettled) {
    TempTree tree;
    tree.makeDirectory("Long Name");
    tree.writeFile("file.txt");
    ReadNames read = readNames(tree.root());
    ASSERT_EQ(read.names->size(), 2u);
    std::uint32_t alias = read.names->find(hashedShortName("Long Name", 0));
    ASSERT_NE(alias, NameMap::none);
    EXPECT_EQ(read.names->hostName(alias), "Long Name");
    EXPECT_NE(read.names->find("FILE.TXT"), NameMap::none);
    EXPECT_EQ(read.names->find("OTHER.TXT"), NameMap::none);

    DirectoryMemo memo;
    const std::int64_t changed = std::max(read.stamp.modifiedSeconds, read.stamp.changedSeconds);
    EXPECT_FALSE(memo.remember(read.stamp, read.names, changed + 2)); // too fresh
    EXPECT_EQ(memo.find(read.stamp), nullptr);
    EXPECT_TRUE(memo.remember(read.stamp, read.names, changed + 3));
    EXPECT_EQ(memo.find(read.stamp), read.names);

    // Any other state of the directory finds nothing, and the old map is forgotten.
    DirectoryStamp later = read.stamp;
    later.changedNanoseconds += 1;
    EXPECT_EQ(memo.find(later), nullptr);
    EXPECT_EQ(memo.find(read.stamp), nullptr);
    EXPECT_EQ(memo.size(), 0u);
}

TEST(DirectoryMemo, DropsTheLeastRecentlyUsedMapsBeyondItsLimit) {
    TempTree tree;
    for (int i = 0; i < 50; ++i)
        tree.writeFile("Some Long File Name " + std::to_string(i));
    ReadNames read = readNames(tree.root());
    const std::size_t one = read.names->memoryBytes();
    DirectoryMemo memo(one * 3 + one / 2);
    auto stampNumbered = [&](std::uint64_t inode) {
        DirectoryStamp stamp = read.stamp;
        stamp.inode = inode;
        return stamp;
    };
    const std::int64_t late = read.stamp.changedSeconds + 100;
    for (std::uint64_t inode = 1; inode <= 3; ++inode)
        EXPECT_TRUE(memo.remember(stampNumbered(inode), read.names, late));
    EXPECT_NE(memo.find(stampNumbered(1)), nullptr); // 1 is now the most recent
    EXPECT_TRUE(memo.remember(stampNumbered(4), read.names, late));
    EXPECT_EQ(memo.find(stampNumbered(2)), nullptr); // the least recent went
    for (std::uint64_t inode : {1, 3, 4})
        EXPECT_NE(memo.find(stampNumbered(inode)), nullptr) << inode;
    EXPECT_LE(memo.memoryBytes(), one * 3 + one / 2);
}

// A walk of a settled tree reads every directory once, also where the directory holds links and
// on a network drive: a search below a directory finds it from where the walk's listing of it
// found it or, with no walk to follow, through the names remembered from its own search.
TEST(DirectoryMemo, AWalkReadsEachDirectoryOnceWithLinksAndOnNetworkDrives) {
    TempTree tree;
    TempTree elsewhere;
    elsewhere.writeFile("target", "x");
    std::size_t directories = 1;
    for (const char* top : {"alpha", "Beta Dir", "gamma"}) {
        tree.makeDirectory(top);
        tree.makeSymlink(elsewhere.path("target"), std::string(top) + "/link");
        for (const char* sub : {"one", "Two Words", "three"}) {
            tree.makeDirectory(std::string(top) + "/" + sub);
            tree.writeFile(std::string(top) + "/" + sub + "/file.txt");
            directories += 1;
        }
        directories += 1;
    }
    tree.makeSymlink(elsewhere.root(), "away"); // a link to a directory: not listed
    settle();
    for (const char* type : {"fixed", "network"})
        for (bool followed : {true, false}) {
            SCOPED_TRACE(std::string(type) + (followed ? ", followed" : ", by path"));
            auto dos = test::makeDos({"SNT_DRIVES=C=" + tree.root() + ":" + type}, tree.root());
            dos->setReadAheadThreads(0);
            std::vector<std::string> queue{"C:\\"};
            for (std::size_t at = 0; at < queue.size(); ++at) {
                if (!followed) dos->setReadAheadThreads(0); // forgets the walk
                test::Search search = searchAll(*dos, queue[at] + "*.*");
                for (const test::Found& found : search.found)
                    if ((found.attributes & dos_attribute::directory) && found.name[0] != '.')
                        queue.push_back(queue[at] + found.name + "\\");
            }
            EXPECT_EQ(queue.size(), directories);
            EXPECT_EQ(dos->hostReads().listings, directories);
            EXPECT_EQ(dos->hostReads().nameMaps, 0u);
        }
}

// The names remembered are never stale: what changes on the host shows at the next search, on
// a fixed and on a network drive.
TEST(DirectoryMemo, AddedRemovedAndRenamedEntriesShowAtTheNextSearch) {
    TempTree tree;
    tree.makeDirectory("outer");
    tree.makeDirectory("outer/inner");
    tree.writeFile("outer/inner/data.txt");
    tree.writeFile("outer/gone.txt");
    settle();
    for (const char* type : {"fixed", "network"}) {
        SCOPED_TRACE(type);
        auto dos = test::makeDos({"SNT_DRIVES=C=" + tree.root() + ":" + type}, tree.root());
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\*.*")),
                  (Names{".", "..", "GONE.TXT", "INNER"}));
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\INNER\\*.TXT")), (Names{"DATA.TXT"}));
        // A search keeps the names of a directory's subdirectories alone: its files are still
        // found, and a path through a file is still none.
        DosResult<std::uint16_t> opened = dos->openFile("C:\\OUTER\\GONE.TXT", 0);
        ASSERT_TRUE(opened.ok());
        dos->closeFile(opened.value);
        EXPECT_EQ(dos->openFile("C:\\OUTER\\GONE.TXT\\DATA.TXT", 0).error, dos_error::pathNotFound);
        // Remembered: searching again reads no names to find the way.
        const std::uint64_t before = dos->hostReads().nameMaps;
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\INNER\\*.TXT")), (Names{"DATA.TXT"}));
        EXPECT_EQ(dos->hostReads().nameMaps, before);

        tree.writeFile("outer/added.txt");
        tree.remove("outer/gone.txt");
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\*.*")),
                  (Names{".", "..", "ADDED.TXT", "INNER"}));
        ASSERT_EQ(::rename(tree.path("outer/inner").c_str(), tree.path("outer/moved").c_str()), 0);
        EXPECT_EQ(searchAll(*dos, "C:\\OUTER\\INNER\\*.TXT").firstError, dos_error::pathNotFound);
        EXPECT_EQ(dos->openFile("C:\\OUTER\\INNER\\DATA.TXT", 0).error, dos_error::pathNotFound);
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\MOVED\\*.TXT")), (Names{"DATA.TXT"}));
        ASSERT_EQ(::rename(tree.path("outer/moved/data.txt").c_str(),
                           tree.path("outer/moved/Renamed Data.txt").c_str()),
                  0);
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\OUTER\\MOVED\\*.*", 0x27)),
                  (Names{hashedShortName("Renamed Data.txt", 0)}));
        EXPECT_EQ(dos->openFile("C:\\OUTER\\MOVED\\DATA.TXT", 0).error, dos_error::fileNotFound);

        // Back as it was, for the other drive type.
        ASSERT_EQ(::rename(tree.path("outer/moved/Renamed Data.txt").c_str(),
                           tree.path("outer/moved/data.txt").c_str()),
                  0);
        ASSERT_EQ(::rename(tree.path("outer/moved").c_str(), tree.path("outer/inner").c_str()), 0);
        tree.remove("outer/added.txt");
        tree.writeFile("outer/gone.txt");
        settle();
    }
}

// A short name depends on the names present and their ages alone: README and readme meet whatever
// readme is, and the link readme, older than the directory README, holds the name however young
// its target is; the directory keeps its alias when the file that the link names goes away.
TEST(DirectoryMemo, ALinkWhoseTargetVanishesChangesNoShortName) {
    TempTree tree;
    TempTree elsewhere;
    tree.makeSymlink(elsewhere.path("target"), "readme");
    test::waitForLaterBirth();
    tree.makeDirectory("README");
    tree.writeFile("README/inside.txt");
    test::waitForLaterBirth();
    elsewhere.writeFile("target", "x");
    settle();
    const std::string directory = hashedShortName("README", 1);
    const std::string link = "README";
    for (const char* type : {"fixed", "network"}) {
        SCOPED_TRACE(type);
        auto dos = test::makeDos({"SNT_DRIVES=C=" + tree.root() + ":" + type}, tree.root());
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), (Names{link, directory}));
        elsewhere.remove("target");
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), (Names{directory}));
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\" + directory + "\\*.TXT")), (Names{"INSIDE.TXT"}));
        EXPECT_EQ(searchAll(*dos, "C:\\README\\*.*").firstError, dos_error::pathNotFound);
        elsewhere.writeFile("target", "x");
        EXPECT_EQ(namesOf(searchAll(*dos, "C:\\*.*")), (Names{link, directory}));
    }
}

} // namespace
} // namespace snt
