// The DOS calls that keep a file whole however the program ends: create new (5Bh) and create
// temporary (5Ah), the lock of a region (5Ch), commit (68h), the rename that syncs its directory,
// break checking (33h), and the files marked to go with a program that ends early.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::TempTree;

DosResult<std::uint16_t> write(Dos& dos, std::uint16_t handle, const std::string& text) {
    return dos.writeFile(handle, reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint16_t>(text.size()));
}

// 5Bh makes a name that nothing holds; whatever holds it stays as it was.
TEST(DosCreateNew, MakesOnlyANameThatNothingHolds) {
    struct Case {
        const char* what;
        std::function<void(const TempTree&)> place; // what stands under the name X.TXT
        std::uint16_t error;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const TempTree&) {}, dos_error::none},
        {"a file", [](const TempTree& tree) { tree.writeFile("X.TXT", "old"); },
         dos_error::fileExists},
        {"a file in lower case", [](const TempTree& tree) { tree.writeFile("x.txt", "old"); },
         dos_error::fileExists},
        {"a dangling link", [](const TempTree& tree) { tree.makeSymlink("nowhere", "X.TXT"); },
         dos_error::fileExists},
        {"a FIFO", [](const TempTree& tree) { tree.makeFifo("X.TXT"); }, dos_error::fileExists},
    };
    for (const Case& c : cases) {
        TempTree tree;
        c.place(tree);
        const std::vector<std::string> before = tree.list();
        auto dos = test::makeDos(tree);
        DosResult<std::uint16_t> made = dos->createNewFile("C:\\X.TXT");
        EXPECT_EQ(made.error, c.error) << c.what;
        if (made.ok()) {
            write(*dos, made.value, "new");
            dos->closeFile(made.value);
            EXPECT_EQ(tree.readFile("X.TXT"), "new");
        } else {
            EXPECT_EQ(tree.list(), before) << c.what;
        }
    }
}

// 5Ah: eight letters, a new name each time, in the directory asked for.
TEST(DosTemporaryFile, GivesANewNameOfEightLettersEachTime) {
    TempTree tree;
    tree.makeDirectory("DIR");
    tree.writeFile("DIR/KEEP.TXT", "mine");
    auto dos = test::makeDos(tree);
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        DosResult<TemporaryFile> made = dos->createTemporaryFile(i % 2 ? "C:\\DIR\\" : "C:\\DIR");
        ASSERT_TRUE(made.ok()) << made.error;
        ASSERT_EQ(made.value.path.substr(0, 7), "C:\\DIR\\");
        const std::string name = made.value.path.substr(7);
        EXPECT_EQ(name.size(), 8u);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return c >= 'A' && c <= 'Z';
        })) << name;
        names.insert(name);
        dos->closeFile(made.value.handle);
        EXPECT_TRUE(tree.exists("DIR/" + name));
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(tree.readFile("DIR/KEEP.TXT"), "mine");
    EXPECT_EQ(dos->createTemporaryFile("C:\\MISSING\\").error, dos_error::pathNotFound);
}

// One open of a file that locks a region keeps every other open out, in this process or another,
// until it unlocks, closes or its process ends.
TEST(DosLocks, ARegionLockedByOneOpenKeepsEveryOtherOut) {
    TempTree tree;
    tree.writeFile("L.LCK");
    auto first = test::makeDos(tree);
    auto second = test::makeDos(tree);
    const std::uint16_t a = first->openFile("C:\\L.LCK", open_mode::readWrite).value;
    const std::uint16_t b = second->openFile("C:\\L.LCK", open_mode::readWrite).value;
    ASSERT_TRUE(first->lockFileRegion(a, 0, 1).ok());
    EXPECT_EQ(second->lockFileRegion(b, 0, 1).error, dos_error::lockViolation);
    ASSERT_TRUE(first->unlockFileRegion(a, 0, 1).ok());
    ASSERT_TRUE(second->lockFileRegion(b, 0, 1).ok());
    EXPECT_EQ(first->lockFileRegion(a, 0, 1).error, dos_error::lockViolation);
    second->closeFile(b); // the close lets it go
    ASSERT_TRUE(first->lockFileRegion(a, 0, 1).ok());
    first->closeFile(a);

    // A read-only handle cannot lock; a file deleted since it was opened locks nothing.
    const std::uint16_t reader = first->openFile("C:\\L.LCK", open_mode::readOnly).value;
    EXPECT_EQ(first->lockFileRegion(reader, 0, 1).error, dos_error::accessDenied);
    first->closeFile(reader);
    const std::uint16_t late = first->openFile("C:\\L.LCK", open_mode::readWrite).value;
    ASSERT_TRUE(second->deleteFile("C:\\L.LCK").ok());
    EXPECT_EQ(first->lockFileRegion(late, 0, 1).error, dos_error::fileNotFound);
    first->closeFile(late);
}

TEST(DosLocks, ALockGoesWithTheProcessThatHeldItHoweverItEnds) {
    TempTree tree;
    tree.writeFile("L.LCK");
    for (int signal : {SIGKILL, SIGTERM}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            auto holder = test::makeDos(tree);
            const std::uint16_t handle = holder->openFile("C:\\L.LCK", open_mode::readWrite).value;
            const char held = holder->lockFileRegion(handle, 0, 1).ok() ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_EQ(held, 'y');
        auto dos = test::makeDos(tree);
        const std::uint16_t handle = dos->openFile("C:\\L.LCK", open_mode::readWrite).value;
        EXPECT_EQ(dos->lockFileRegion(handle, 0, 1).error, dos_error::lockViolation);
        ::kill(child, signal);
        ::waitpid(child, nullptr, 0);
        EXPECT_TRUE(dos->lockFileRegion(handle, 0, 1).ok()) << signal;
        dos->closeFile(handle);
    }
}

// A file's bytes reach the disk before it is renamed over another, and the rename before the
// call returns: the host calls in that order.
TEST(DosCommit, TheDataIsOnTheDiskBeforeTheRenameAndTheNameAfterIt) {
    TempTree tree;
    tree.writeFile("NAME.TXT", "old");
    auto dos = test::makeDos(tree);
    std::vector<std::string> calls;
    dos->setHostCallTrace([&](const HostCallTrace& call) {
        static const char* const names[] = {"write",  "sync",     "close",
                                            "rename", "sync dir", "delete"};
        calls.push_back(std::string(names[static_cast<int>(call.call)]) + " " + call.name +
                        (call.newName.empty() ? "" : " " + call.newName));
    });
    const std::uint16_t handle = dos->createNewFile("C:\\NAME.$$$").value;
    write(*dos, handle, "new ");
    write(*dos, handle, "bytes");
    ASSERT_TRUE(dos->commitFile(handle).ok());
    dos->closeFile(handle);
    ASSERT_TRUE(dos->renameFile("C:\\NAME.$$$", "C:\\NAME.TXT").ok());
    EXPECT_EQ(calls, (std::vector<std::string>{"write NAME.$$$", "write NAME.$$$", "sync NAME.$$$",
                                               "close NAME.$$$", "rename NAME.$$$ NAME.TXT",
                                               "sync dir NAME.TXT"}));
    EXPECT_EQ(tree.readFile("NAME.TXT"), "new bytes");
    EXPECT_TRUE(dos->commitFile(1).ok()); // a device holds nothing back
    EXPECT_EQ(dos->commitFile(99).error, dos_error::invalidHandle);
}

// Child processes: a file marked temporary goes with a program that ends before it is renamed,
// by 4Ch, a host stop or a signal; a file renamed or deleted is let go.
void endWithMarkedFiles(const TempTree& tree, const std::function<void(Dos&)>& end) {
    auto dos = test::makeDos(tree);
    for (const char* path : {"C:\\CUT.$$$", "C:\\DONE.$$$"}) {
        const std::uint16_t handle = dos->createNewFile(path).value;
        write(*dos, handle, "part");
        dos->closeFile(handle);
        dos->markTemporary(path);
    }
    dos->renameFile("C:\\DONE.$$$", "C:\\DONE.TXT");
    end(*dos);
}

TEST(DosTemporaryMark, AMarkedFileGoesWithAProgramThatEndsBeforeItsRename) {
    using Predicate = std::function<bool(int)>;
    const std::vector<std::pair<const char*, std::pair<std::function<void(Dos&)>, Predicate>>>
        ways = {
            {"4Ch", {[](Dos& dos) { dos.terminate(0); }, ::testing::ExitedWithCode(0)}},
            {"host stop", {[](Dos& dos) { dos.hostStop("test"); }, ::testing::ExitedWithCode(2)}},
            {"SIGTERM", {[](Dos&) { ::raise(SIGTERM); }, ::testing::KilledBySignal(SIGTERM)}},
            {"SIGHUP", {[](Dos&) { ::raise(SIGHUP); }, ::testing::KilledBySignal(SIGHUP)}},
            {"SIGINT", {[](Dos&) { ::raise(SIGINT); }, ::testing::KilledBySignal(SIGINT)}},
            {"SIGQUIT", {[](Dos&) { ::raise(SIGQUIT); }, ::testing::KilledBySignal(SIGQUIT)}},
        };
    for (const auto& [what, way] : ways) {
        TempTree tree;
        EXPECT_EXIT(
            {
                endWithMarkedFiles(tree, way.first);
                std::exit(99);
            },
            way.second, "")
            << what;
        EXPECT_EQ(tree.list(), std::vector<std::string>{"DONE.TXT"}) << what;
    }
}

// Break checking off holds a signal back until it is on again; then the signal ends the program.
TEST(DosBreakChecking, OffHoldsASignalBackUntilItIsOnAgain) {
    TempTree tree;
    EXPECT_EXIT(
        {
            auto dos = test::makeDos(tree);
            EXPECT_TRUE(dos->setBreakChecking(false));
            ::raise(SIGTERM);
            tree.writeFile("STILL.TXT", "here");
            EXPECT_FALSE(dos->setBreakChecking(true));
            std::exit(99);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(tree.exists("STILL.TXT"));
}

// What stands under a name in any mix of cases, for a message that says what is in the way.
TEST(DosHostEntries, AreTheNamesOfTheNameInEveryCaseWithWhatEachIs) {
    TempTree tree;
    tree.writeFile("SNT.CFG", "upper");
    tree.writeFile("snt.cfg", "lower");
    tree.makeReadOnly("snt.cfg");
    tree.makeSymlink("nowhere", "Snt.Cfg");
    tree.makeDirectory("sNT.CFG");
    tree.makeSymlink("snt.cfg", "SNt.cfg");
    tree.makeFifo("SNT.cfG");
    tree.writeFile("OTHER.CFG");
    auto dos = test::makeDos(tree);
    DosResult<std::vector<HostEntry>> entries = dos->hostEntriesNamed("C:\\snt.cfg");
    ASSERT_TRUE(entries.ok());
    std::vector<std::string> seen;
    for (const HostEntry& entry : entries.value)
        seen.push_back(entry.hostName + " " + std::to_string(static_cast<int>(entry.kind)) +
                       (entry.readOnly ? " read-only" : ""));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"SNT.CFG 0", "SNT.cfG 5", "SNt.cfg 2 read-only",
                                              "Snt.Cfg 4", "sNT.CFG 1", "snt.cfg 0 read-only"}));
    EXPECT_TRUE(dos->hostEntriesNamed("C:\\NONE.CFG").value.empty());
    EXPECT_EQ(dos->hostEntriesNamed("C:\\NO\\SNT.CFG").error, dos_error::pathNotFound);
}

} // namespace
} // namespace snt
