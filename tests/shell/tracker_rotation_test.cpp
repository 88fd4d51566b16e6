#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/command_contexts.h"
#include "shell/program.h"
#include "shell/tracker_rotation.h"
#include "tracker/tracker_list_fixture.h"

namespace snt {
namespace {

using test::localTime;

class TrackerRotationTest : public test::TrackerListTest {
protected:
    // D930101.SNT to D9301nn.SNT, the newest made first so that the names, not the dates,
    // decide.
    void januaryFiles(int count) {
        for (int day = count; day >= 1; --day)
            trackerFile(name(day), localTime(1993, 3, 1, 12, 0) - day * 60, 84);
    }
    static std::string name(int day) {
        char text[16];
        std::snprintf(text, sizeof text, "D9301%02d.SNT", day);
        return text;
    }
    std::vector<std::string> remaining() const {
        std::vector<std::string> names = tree.list("SNT/PC1");
        std::sort(names.begin(), names.end());
        return names;
    }
    RotationResult rotate(std::uint16_t keepCount) {
        return rotateTrackerFiles(trackerListContext(*program), "C:\\SNT", "PC1", keepCount);
    }
};

TEST_F(TrackerRotationTest, SevenKeepsTheSixHighestNamesForTodaysFileToMakeSeven) {
    januaryFiles(10);
    const RotationResult result = rotate(7);
    EXPECT_EQ(result.deleted, 4u);
    EXPECT_FALSE(result.deleteFailed());
    EXPECT_EQ(remaining(), (std::vector<std::string>{"D930105.SNT", "D930106.SNT", "D930107.SNT",
                                                     "D930108.SNT", "D930109.SNT", "D930110.SNT"}));
    EXPECT_FALSE(program->trackerLists.erase.exists());
}

TEST_F(TrackerRotationTest, FewerFilesThanTheCountAreAllKept) {
    januaryFiles(3);
    // Four is one more than three: the list is found to its end and nothing follows.
    for (std::uint16_t keep : {7, 5, 4}) {
        const RotationResult result = rotate(keep);
        EXPECT_EQ(result.deleted, 0u) << keep;
        EXPECT_EQ(remaining().size(), 3u) << keep;
    }
    // Three: the lowest name goes, two stay for today's file to make three.
    EXPECT_EQ(rotate(3).deleted, 1u);
}

TEST_F(TrackerRotationTest, ZeroAndOneDeleteEveryOldFileAndAnEmptyDirectoryGivesNoWarning) {
    for (std::uint16_t keep : {0, 1}) {
        januaryFiles(2);
        const RotationResult result = rotate(keep);
        EXPECT_EQ(result.deleted, 2u) << keep;
        EXPECT_TRUE(remaining().empty()) << keep;
        const RotationResult empty = rotate(keep);
        EXPECT_EQ(empty.deleted, 0u) << keep;
        EXPECT_FALSE(empty.deleteFailed()) << keep;
    }
    // Nor does a tracker directory that is not there.
    EXPECT_FALSE(
        rotateTrackerFiles(trackerListContext(*program), "C:\\SNT", "NOPC", 0).deleteFailed());
}

// Names decide, whatever the pattern: a name after D stays above the D-names.
TEST_F(TrackerRotationTest, OtherNamesTakeTheirPlaceByTheirLetters) {
    januaryFiles(3);
    trackerFile("ZZ.SNT", localTime(1990, 1, 1, 0, 0), 84);
    trackerFile("A1.SNT", localTime(1999, 1, 1, 0, 0), 84);
    rotate(3);
    EXPECT_EQ(remaining(), (std::vector<std::string>{"D930103.SNT", "ZZ.SNT"}));
}

TEST_F(TrackerRotationTest, AReadOnlyFileIsReportedAndTheOthersAreStillDeleted) {
    januaryFiles(5);
    tree.makeReadOnly("SNT/PC1/D930102.SNT");
    const RotationResult result = rotate(3);
    EXPECT_TRUE(result.deleteFailed());
    EXPECT_EQ(result.deleted, 2u);
    EXPECT_EQ(remaining(), (std::vector<std::string>{"D930102.SNT", "D930104.SNT", "D930105.SNT"}));
}

} // namespace
} // namespace snt
