// One run at a time writes in a tracker directory: the lock of SNT.LCK, met by a second run,
// gone with the run that held it, and leaving no file behind.

#include <gtest/gtest.h>

#include "shell/platform/dos.h"
#include "support/dos_fixture.h"
#include "tracker/tracker_lock.h"

namespace snt {
namespace {

using test::TempTree;

TEST(TrackerDirectoryLock, OneRunHoldsItAndTheNextMeetsItUntilItIsLetGo) {
    TempTree tree;
    tree.makeDirectory("PC1");
    auto first = test::makeDos(tree);
    auto second = test::makeDos(tree);
    TrackerDirectoryLock held(*first), other(*second);
    ASSERT_EQ(held.take("C:\\PC1\\"), TrackerLock::Taken);
    EXPECT_TRUE(tree.exists("PC1/SNT.LCK"));
    EXPECT_EQ(other.take("C:\\PC1\\"), TrackerLock::Busy);
    EXPECT_FALSE(other.held());
    // Another directory is another lock.
    tree.makeDirectory("PC2");
    EXPECT_EQ(other.take("C:\\PC2\\"), TrackerLock::Taken);
    other.release();
    held.release();
    EXPECT_EQ(tree.list("PC1"), std::vector<std::string>{}); // nothing of it is left
    EXPECT_EQ(other.take("C:\\PC1\\"), TrackerLock::Taken);
    EXPECT_EQ(held.take("C:\\PC1\\"), TrackerLock::Busy);
}

// A run that was killed leaves SNT.LCK without a lock: the next one takes it, and deletes it.
TEST(TrackerDirectoryLock, ALockFileLeftByAKilledRunIsTakenAndThenDeleted) {
    TempTree tree;
    tree.makeDirectory("PC1");
    tree.writeFile("PC1/SNT.LCK");
    auto dos = test::makeDos(tree);
    {
        TrackerDirectoryLock lock(*dos);
        EXPECT_EQ(lock.take("C:\\PC1\\"), TrackerLock::Taken);
    }
    EXPECT_EQ(tree.list("PC1"), std::vector<std::string>{});
    // A directory where no file can be made.
    EXPECT_EQ(TrackerDirectoryLock(*dos).take("C:\\MISSING\\"), TrackerLock::Failed);
}

TEST(TrackerDirectoryLock, TheBusyMessageNamesTheDirectoryWhenItFits) {
    EXPECT_EQ(trackerBusyMessage("C:\\SNT\\PC1\\"),
              " Another Scan Is Writing In C:\\SNT\\PC1\\ Now. Retry Later.");
    const std::string message = trackerBusyMessage("C:\\" + std::string(60, 'D') + "\\");
    EXPECT_EQ(message, " Another Scan Is Writing In This Tracker Directory Now. Retry Later.");
    EXPECT_LE(message.size(), 78u);
}

} // namespace
} // namespace snt
