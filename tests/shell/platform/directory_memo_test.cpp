#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/platform/directory_memo.h"
#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

#include <cstdio>

namespace snt {
namespace {

using test::TempTree;

TEST(DirectoryMemo, RemembersSubdirectoriesOnlyWhileTheDirectoryIsUnchanged) {
    TempTree tree;
    tree.makeDirectory("Long Name");
    tree.makeDirectory("plain");
    tree.writeFile("file.txt");
    std::optional<DirectoryMemo::Stamp> stamp = DirectoryMemo::stampOf(tree.root());
    ASSERT_TRUE(stamp.has_value());
    HostListing listing = listHostDirectory(tree.root(), ListingDetail::Names, 0);

    DirectoryMemo memo;
    std::string host;
    memo.remember(tree.root(), *stamp, listing, stamp->changedSeconds + 1); // too fresh
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *stamp, "PLAIN", host),
              DirectoryMemo::Lookup::Unknown);

    memo.remember(tree.root(), *stamp, listing, stamp->changedSeconds + 10);
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *stamp, "PLAIN", host),
              DirectoryMemo::Lookup::Found);
    EXPECT_EQ(host, "plain");
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *stamp, hashedShortName("Long Name", 0), host),
              DirectoryMemo::Lookup::Found);
    EXPECT_EQ(host, "Long Name");
    // Files are not what a path goes through.
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *stamp, "FILE.TXT", host),
              DirectoryMemo::Lookup::Missing);

    tree.makeDirectory("added");
    std::optional<DirectoryMemo::Stamp> changed = DirectoryMemo::stampOf(tree.root());
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(*changed == *stamp);
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *changed, "PLAIN", host),
              DirectoryMemo::Lookup::Unknown);
}

TEST(DirectoryMemo, ADirectoryHoldingALinkIsNotRemembered) {
    // README (a directory) and readme (a link) share aliases while the link's target exists,
    // and README is called README once the target is gone, with no change to the directory.
    TempTree tree;
    TempTree elsewhere;
    elsewhere.writeFile("target");
    tree.makeDirectory("README");
    tree.makeSymlink(elsewhere.path("target"), "readme");
    std::optional<DirectoryMemo::Stamp> stamp = DirectoryMemo::stampOf(tree.root());
    ASSERT_TRUE(stamp.has_value());
    HostListing listing = listHostDirectory(tree.root(), ListingDetail::Names, 0);
    EXPECT_TRUE(listing.hasLinks);
    EXPECT_EQ(listing.entries.size(), 2u);

    DirectoryMemo memo;
    std::string host;
    memo.remember(tree.root(), *stamp, listing, stamp->changedSeconds + 10);
    EXPECT_EQ(memo.findSubdirectory(tree.root(), *stamp, listing.entries[0].shortName, host),
              DirectoryMemo::Lookup::Unknown);
}

TEST(DirectoryMemo, ARenameOnTheWayIsSeenByTheNextSearch) {
    TempTree tree;
    tree.makeDirectory("outer");
    tree.makeDirectory("outer/inner");
    tree.writeFile("outer/inner/data.txt");
    // Let the directories settle, so that the layer remembers them.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    auto dos = test::makeDos(tree);
    EXPECT_EQ(test::namesOf(test::searchAll(*dos, "C:\\OUTER\\INNER\\*.TXT")),
              (std::vector<std::string>{"DATA.TXT"}));
    ASSERT_EQ(::rename(tree.path("outer/inner").c_str(), tree.path("outer/moved").c_str()), 0);
    EXPECT_EQ(test::searchAll(*dos, "C:\\OUTER\\INNER\\*.TXT").firstError, dos_error::pathNotFound);
    EXPECT_EQ(test::namesOf(test::searchAll(*dos, "C:\\OUTER\\MOVED\\*.TXT")),
              (std::vector<std::string>{"DATA.TXT"}));
}

} // namespace
} // namespace snt
