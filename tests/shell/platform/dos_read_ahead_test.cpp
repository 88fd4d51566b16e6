#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell/platform/directory_read_ahead.h"
#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::TempTree;
using Lines = std::vector<std::string>;

// A tree with a bit of everything: clashing and hashed names, links, hidden entries, a FIFO, a
// wide directory and a deep one whose DOS paths run far past 64 characters.
void makeMixedTree(const TempTree& tree, const TempTree& elsewhere) {
    elsewhere.writeFile("target", "outside");
    tree.writeFile("readme", "1");
    tree.writeFile("README", "22");
    tree.writeFile(".profile", "333");
    tree.makeSymlink(elsewhere.path("target"), "link.txt");
    tree.makeSymlink("nowhere", "dangling");
    tree.makeSymlink(elsewhere.root(), "away");
    tree.makeFifo("pipe");
    for (int i = 0; i < 12; ++i) {
        std::string top = (i % 3 == 0 ? "Top Folder " : "top") + std::to_string(i);
        tree.makeDirectory(top);
        for (int j = 0; j < 4; ++j) {
            std::string sub = top + "/" + (j % 2 ? "Sub Directory " : "sub") + std::to_string(j);
            tree.makeDirectory(sub);
            for (int k = 0; k < 3; ++k)
                tree.writeFile(sub + "/File Number " + std::to_string(k) + ".text",
                               std::string(static_cast<std::size_t>(i + j + k), 'x'));
        }
        tree.writeFile(top + "/data.dat", std::string(static_cast<std::size_t>(i), 'y'));
    }
    tree.makeDirectory("wide");
    for (int i = 0; i < 150; ++i)
        tree.makeDirectory("wide/Directory Number " + std::to_string(i));
    std::string deep = "deep";
    tree.makeDirectory(deep);
    for (int i = 0; i < 24; ++i) {
        deep += "/Level " + std::to_string(i);
        tree.makeDirectory(deep);
    }
    tree.writeFile(deep + "/bottom.txt", "at the bottom");
}

// Walks the drive as the scan does: one transfer area, "*.*" with every attribute, directories
// queued breadth first. `between` runs after each find-first's listing has been handed out.
Lines walk(Dos& dos, const std::function<void(std::size_t)>& between = nullptr) {
    std::uint8_t area[diskTransferAreaSize] = {};
    dos.setDiskTransferArea(area);
    Lines lines;
    std::vector<std::string> queue{"C:\\"};
    for (std::size_t at = 0; at < queue.size(); ++at) {
        DosStatus status = dos.findFirst(queue[at] + "*.*", 0x7F);
        lines.push_back(queue[at] + " " + std::to_string(status.error));
        for (; status.ok(); status = dos.findNext()) {
            const char* name = reinterpret_cast<const char*>(area + dta_offset::name);
            char line[96];
            std::snprintf(
                line, sizeof line, "  %s %02X %02X%02X %02X%02X %02X%02X%02X%02X", name,
                area[dta_offset::attribute], area[dta_offset::time + 1], area[dta_offset::time],
                area[dta_offset::date + 1], area[dta_offset::date], area[dta_offset::size + 3],
                area[dta_offset::size + 2], area[dta_offset::size + 1], area[dta_offset::size]);
            lines.push_back(line);
            if ((area[dta_offset::attribute] & dos_attribute::directory) && name[0] != '.')
                queue.push_back(queue[at] + name + "\\");
        }
        if (between) between(at);
    }
    dos.setDiskTransferArea(nullptr);
    return lines;
}

// The lines with every time and date word blanked out. A change stamps what it touches with the
// clock of its moment, and two walks that make the same change at different moments differ in
// those words by a step of the two-second clock now and then; what the walks must agree on then
// is the rest: names, attributes, sizes, errors.
Lines withoutStamps(Lines lines) {
    for (std::string& line : lines) {
        if (line[0] != ' ') continue;
        // "  NAME AA TTTT DDDD SSSSSSSS": the time and date are the two words before the size.
        const std::size_t size = line.rfind(' ');
        const std::size_t date = line.rfind(' ', size - 1);
        const std::size_t time = line.rfind(' ', date - 1);
        line.replace(time + 1, size - time - 1, "____ ____");
    }
    return lines;
}

std::unique_ptr<Dos> dosWithReadAhead(const TempTree& tree, unsigned threads) {
    auto dos = test::makeDos(tree);
    dos->setReadAheadThreads(threads);
    return dos;
}

TEST(DosReadAhead, AWalkFindsTheSameWithTheReadAheadOnAndOff) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    Lines alone = walk(*dosWithReadAhead(tree, 0));
    ASSERT_GT(alone.size(), 400u);
    EXPECT_NE(
        std::find_if(alone.begin(), alone.end(),
                     [](const std::string& l) { return l.rfind("  BOTTOM.TXT 20 ", 0) == 0; }),
        alone.end())
        << "the deep directory was not reached";
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(walk(*dosWithReadAhead(tree, threads)), alone);
    }
    // No walk to follow: each directory found by its DOS path alone, from the root.
    auto byPath = dosWithReadAhead(tree, 0);
    EXPECT_EQ(walk(*byPath, [&](std::size_t) { byPath->setReadAheadThreads(0); }), alone);
    // With the workers given time after each search, every directory but the root is taken
    // from the read-ahead.
    auto dos = dosWithReadAhead(tree, 3);
    EXPECT_EQ(walk(*dos, [&](std::size_t) { dos->waitForReadAhead(); }), alone);
    const std::size_t directories =
        std::count_if(alone.begin(), alone.end(), [](const std::string& l) { return l[0] != ' '; });
    EXPECT_EQ(dos->hostReads().readAhead, directories - 1);
}

// Large directories: one of thousands of entries whose subdirectories stand among its files (the
// read-ahead keeps only their names, and looks at them in pieces on several threads), and three
// whose host size says they are huge, of which only a few are read ahead at a time; find-first
// lists the others itself when the walk gets there first. Either way a walk finds what it finds
// without the read-ahead.
TEST(DosReadAhead, LargeAndHugeDirectoriesAreFoundTheSame) {
    TempTree tree("/dev/shm");
    tree.makeDirectory("many");
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "many/Entry " + std::to_string(i);
        if (i % 1000 == 500) {
            tree.makeDirectory(name);
            tree.writeFile(name + "/inside.txt", std::to_string(i));
        } else {
            tree.writeFile(name + ".dat");
        }
    }
    std::size_t huge = 0;
    for (int h = 0; h < 3; ++h) {
        const std::string directory = "huge" + std::to_string(h);
        tree.makeDirectory(directory);
        tree.makeDirectory(directory + "/below");
        struct stat st {};
        // Until the host says it is huge, where its file system tells a directory's size.
        for (int i = 0; i < 40000 && st.st_size <= DirectoryReadAhead::hugeDirectoryBytes; ++i) {
            tree.writeFile(directory + "/a file with a long name " + std::to_string(i));
            if (i % 500 == 0) {
                ASSERT_EQ(::stat(tree.path(directory).c_str(), &st), 0);
            }
        }
        if (st.st_size > DirectoryReadAhead::hugeDirectoryBytes) ++huge;
    }
    Lines alone = walk(*dosWithReadAhead(tree, 0));
    for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(walk(*dosWithReadAhead(tree, threads)), alone);
    }
    // With the workers given time after each search, every directory but the root is taken from
    // the read-ahead: a huge one beyond those allowed at a time waits for its turn.
    ASSERT_GT(huge, DirectoryReadAhead::hugeAhead);
    auto dos = dosWithReadAhead(tree, 3);
    EXPECT_EQ(walk(*dos, [&](std::size_t) { dos->waitForReadAhead(); }), alone);
    const std::size_t directories =
        std::count_if(alone.begin(), alone.end(), [](const std::string& l) { return l[0] != ' '; });
    EXPECT_EQ(dos->hostReads().readAhead, directories - 1);
}

// The program writes while it walks: what it wrote shows in every listing handed out after.
TEST(DosReadAhead, WhatTheProgramWritesDuringAWalkShowsInItsListings) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    auto change = [](Dos& dos) {
        // A file of a directory already read ahead: its size and date change, its directory's
        // times do not.
        DosResult<std::uint16_t> opened = dos.openFile("C:\\TOP1\\DATA.DAT", open_mode::readWrite);
        ASSERT_TRUE(opened.ok());
        std::uint8_t bytes[40] = {};
        EXPECT_EQ(dos.writeFile(opened.value, bytes, sizeof bytes).value, 40);
        dos.closeFile(opened.value);
        DosResult<std::uint16_t> created = dos.createFile("C:\\TOP2\\NEW.TXT");
        ASSERT_TRUE(created.ok());
        dos.closeFile(created.value);
        EXPECT_TRUE(dos.deleteFile("C:\\TOP4\\DATA.DAT").ok());
        EXPECT_TRUE(dos.makeDirectory("C:\\TOP5\\MADE").ok());
    };
    auto reference = test::makeDos(tree, {"SNT_CLOCK=1993-05-04 10:30"});
    reference->setReadAheadThreads(0);
    auto dos = test::makeDos(tree, {"SNT_CLOCK=1993-05-04 10:30"});
    dos->setReadAheadThreads(4);
    Lines seen = walk(*dos, [&](std::size_t at) {
        if (at != 0) return;
        dos->waitForReadAhead(); // the top directories are read ahead by now
        change(*dos);
    });
    // The same changes, undone and made again, for a walk without the read-ahead.
    tree.writeFile("top1/data.dat", std::string(1, 'y'));
    tree.remove("top2/NEW.TXT");
    tree.writeFile("top4/data.dat", std::string(4, 'y'));
    tree.remove("top5/MADE");
    Lines expected = walk(*reference, [&](std::size_t at) {
        if (at == 0) change(*reference);
    });
    EXPECT_EQ(withoutStamps(seen), withoutStamps(expected));
}

// Another program changes the tree during a walk: entries added, removed or renamed show at the
// next search, and a directory that went away is an error, as without the read-ahead.
TEST(DosReadAhead, WhatChangesOnTheHostDuringAWalkShowsAtItsFindFirst) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    tree.makeDirectory("gone");
    auto change = [&](bool forward) {
        if (forward) {
            tree.writeFile("top8/added.txt", "new");
            tree.remove("gone");
            ASSERT_EQ(::rename(tree.path("top7").c_str(), tree.path("moved").c_str()), 0);
        } else {
            tree.remove("top8/added.txt");
            tree.makeDirectory("gone");
            ASSERT_EQ(::rename(tree.path("moved").c_str(), tree.path("top7").c_str()), 0);
        }
    };
    Lines results[2];
    for (unsigned threads : {4u, 0u}) {
        auto dos = dosWithReadAhead(tree, threads);
        results[threads == 0] = walk(*dos, [&](std::size_t at) {
            if (at != 0) return;
            dos->waitForReadAhead();
            change(true);
        });
        change(false);
    }
    EXPECT_EQ(withoutStamps(results[0]), withoutStamps(results[1]));
    EXPECT_NE(std::find(results[0].begin(), results[0].end(), "C:\\GONE\\ 3"), results[0].end());
    EXPECT_NE(std::find(results[0].begin(), results[0].end(), "C:\\TOP7\\ 3"), results[0].end());
}

// Nothing read ahead outlives its walk: a new walk, or a pause of the walk, reads afresh what a
// file's change would not show in its directory's times.
TEST(DosReadAhead, ANewWalkOrAPausedOneReadsTheDirectoriesAgain) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    auto sizeOf = [](const Lines& lines, const std::string& directory, const std::string& name) {
        auto at = std::find(lines.begin(), lines.end(), directory);
        for (++at; at != lines.end() && (*at)[0] == ' '; ++at)
            if (at->compare(2, name.size() + 1, name + " ") == 0) return at->substr(at->size() - 8);
        return std::string("missing");
    };
    auto dos = dosWithReadAhead(tree, 4);
    std::uint8_t area[diskTransferAreaSize] = {};
    dos->setDiskTransferArea(area);
    ASSERT_TRUE(dos->findFirst("C:\\*.*", 0x7F).ok());
    dos->waitForReadAhead(); // TOP1 is read ahead; then the walk is left
    tree.writeFile("top1/data.dat", std::string(300, 'z'));
    Lines again = walk(*dos);
    EXPECT_EQ(sizeOf(again, "C:\\TOP1\\ 0", "DATA.DAT"), "0000012C");

    Lines paused = walk(*dos, [&](std::size_t at) {
        if (at != 0) return;
        dos->waitForReadAhead();
        tree.writeFile("top1/data.dat", std::string(500, 'z'));
        std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    });
    EXPECT_EQ(sizeOf(paused, "C:\\TOP1\\ 0", "DATA.DAT"), "000001F4");
}

std::atomic<pthread_t> signalledThread;

void noteThread(int) {
    signalledThread.store(pthread_self());
}

// The workers take no signal: a signal for the process, which the program's terminal code
// handles, always reaches the main thread.
TEST(DosReadAhead, SignalsReachTheProgramsThreadNeverAWorker) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    auto dos = dosWithReadAhead(tree, 4);
    std::uint8_t area[diskTransferAreaSize] = {};
    dos->setDiskTransferArea(area);
    ASSERT_TRUE(dos->findFirst("C:\\*.*", 0x7F).ok()); // the workers are running now

    struct sigaction action {
    }, old{};
    action.sa_handler = noteThread;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &old), 0);
    // Raised while this thread blocks it, the signal goes to any thread that does not.
    sigset_t usr2, previous;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &previous);
    signalledThread.store(pthread_t{});
    ::kill(::getpid(), SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr); // taken here, now, if no worker took it
    EXPECT_TRUE(pthread_equal(signalledThread.load(), pthread_self()));
    sigaction(SIGUSR2, &old, nullptr);
    dos->setDiskTransferArea(nullptr);
}

// A child forked while the workers run has none of them: it walks without a read-ahead, lets go
// of the one it inherited, and never waits for a worker it does not have.
TEST(DosReadAhead, AForkedChildWalksWithoutTheWorkersAndNeverWaitsForThem) {
    TempTree tree;
    TempTree elsewhere;
    makeMixedTree(tree, elsewhere);
    auto dos = dosWithReadAhead(tree, 4);
    const Lines before = walk(*dos);
    std::uint8_t area[diskTransferAreaSize] = {};
    dos->setDiskTransferArea(area);
    ASSERT_TRUE(dos->findFirst("C:\\*.*", 0x7F).ok()); // a walk under way
    // The workers done with what they may read for now: none holds the allocator's lock when
    // the child is forked, which the sanitizers' allocators could not undo.
    dos->waitForReadAhead();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool same = walk(*dos) == before;
        dos->setReadAheadThreads(0);
        // No exit handlers: what the parent's threads left behind is not the child's to check.
        std::_Exit(same ? 7 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    dos->setDiskTransferArea(nullptr);
}

} // namespace
} // namespace snt
