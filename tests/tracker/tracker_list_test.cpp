#include <gtest/gtest.h>

#include <string>

#include "shell/command_contexts.h"
#include "shell/program.h"
#include "tracker/tracker_list.h"
#include "tracker/tracker_list_fixture.h"

namespace snt {
namespace {

using test::localTime;
namespace key = test::list_key;

// Packs the years since 1980 from bit 9, the month from bit 5 and the day below: 1993-05-04 gives
// 13, 5 and 4, so 1AA4h.
constexpr std::uint16_t dosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are kept in units of two, so an odd second is lost: 14:30:58 stores 29 and gives 73DDh,
// while 3 seconds store 1.
constexpr std::uint16_t dosTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

std::string padded(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

// The size ends at position 48 whatever its width; a billion bytes and more keep every digit.
TEST(TrackerListLine, SizesEndAtPosition48WithTheirCommas) {
    struct Case {
        std::uint32_t size;
        std::string shown;
    };
    const Case cases[] = {{0, "0"},
                          {7, "7"},
                          {999, "999"},
                          {1000, "1,000"},
                          {12345, "12,345"},
                          {999999999, "999,999,999"},
                          {1000000000, "1,000,000,000"},
                          {1234567890, "1,234,567,890"},
                          {4294967295u, "4,294,967,295"}};
    for (const Case& c : cases) {
        const std::string line =
            trackerListLine("D930504A.SNT", dosDate(1993, 5, 4), dosTime(14, 30, 58), c.size);
        // Stops here on a wrong length, because the checks below index up to position 49.
        ASSERT_EQ(line.size(), 50u);
        // "12,345" has six characters, so it starts at 43 and fills 43 to 48.
        const std::size_t start = 49 - c.shown.size();
        EXPECT_EQ(line.substr(start, c.shown.size()), c.shown) << c.size;
        // The time ends at position 32, so everything from 33 up to the size must be blank.
        EXPECT_EQ(line.substr(33, start - 33), std::string(start - 33, ' ')) << c.size;
        EXPECT_EQ(line[49], ' ') << c.size;
    }
}

TEST(TrackerListLine, NameDateAndTimeInTheirColumns) {
    EXPECT_EQ(trackerListLine("D930504A.SNT", dosDate(1993, 5, 4), dosTime(14, 30, 58), 12345),
              "  D930504A.SNT    93/05/04  14:30          12,345 ");
    // The year as its last two digits, every number with its leading zero; seconds not shown.
    EXPECT_EQ(trackerListLine("X.SNT", dosDate(2005, 1, 9), dosTime(7, 5, 3), 0).substr(0, 33),
              "  X.SNT           05/01/09  07:05");
}

TEST(TrackerDirectory, JoinsWithOneBackslashAndEndsEachTextAtItsFirstSpace) {
    EXPECT_EQ(trackerDirectoryOf("C:\\SNT", "PC1"), "C:\\SNT\\PC1\\");
    EXPECT_EQ(trackerDirectoryOf("C:\\SNT\\", ""), "C:\\SNT\\");
    EXPECT_EQ(trackerDirectoryOf("C:\\SNT    more", "PC1     "), "C:\\SNT\\PC1\\");
    // The length of 5 is given so that the view keeps the zero byte and the X after it; a zero
    // byte ends the text as a space does.
    EXPECT_EQ(trackerDirectoryOf(std::string_view("C:\\\0X", 5), "P"), "C:\\P\\");
}

class BuildTrackerListTest : public test::TrackerListTest {
protected:
    // Reads records until an empty one marks the end, copying each, so the strings stay valid
    // after the table is freed.
    std::vector<std::string> lines(RecordTable& list) {
        std::vector<std::string> all;
        for (auto record = program->recordTables.nextRecord(list); !record.empty();
             record = program->recordTables.nextRecord(list))
            all.emplace_back(record.begin(), record.end());
        return all;
    }
};

TEST_F(BuildTrackerListTest, TheJuneFileComesFirstAndTheMayLineHasItsColumns) {
    trackerFile("D930504A.SNT", localTime(1993, 5, 4, 14, 30), 12345);
    trackerFile("D930612.SNT", localTime(1993, 6, 12, 8, 1), 84);
    trackerFile("D930504.SNT", localTime(1993, 5, 4, 7, 0), 84);
    tree.writeFile("SNT/PC1/NOTES.TXT", "not a tracker file");
    RecordTable& list = program->trackerLists.changes;
    EXPECT_EQ(buildTrackerList(trackerListContext(*program), "C:\\SNT", "PC1", list),
              "C:\\SNT\\PC1\\");
    EXPECT_FALSE(program->trackerLists.noFiles);
    EXPECT_TRUE(list.tableFlags & TableDescriptor::Sorted);
    const std::vector<std::string> all = lines(list);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].substr(2, 12), "D930612.SNT ");
    EXPECT_EQ(all[1], padded("  D930504A.SNT    93/05/04  14:30          12,345", 58));
    EXPECT_EQ(all[2].substr(2, 12), "D930504.SNT ");
    program->recordTables.freeTable(list);
}

TEST_F(BuildTrackerListTest, AMissingOrEmptyDirectoryGivesTheNoFilesLine) {
    for (const char* pcName : {"PC1", "NOPC"}) {
        RecordTable& list = program->trackerLists.erase;
        buildTrackerList(trackerListContext(*program), "C:\\SNT", pcName, list);
        EXPECT_TRUE(program->trackerLists.noFiles) << pcName;
        EXPECT_EQ(lines(list),
                  std::vector<std::string>{padded("====> No Tracker Files Found <====", 58)});
        program->recordTables.freeTable(list);
    }
}

class PickTrackerFileTest : public test::TrackerListTest {};

TEST_F(PickTrackerFileTest, TheHighlightedFileWithItsDateTimeAndPath) {
    trackerFile("D930504A.SNT", localTime(1993, 5, 4, 14, 30), 12345);
    trackerFile("D930612.SNT", localTime(1993, 6, 12, 8, 1), 84);
    watcher->add({key::down, key::enter});
    TrackerFileChoice chosen;
    RecordTable& list = program->trackerLists.changes;
    ASSERT_TRUE(pickTrackerFile(trackerListContext(*program), "C:\\SNT", "PC1", list,
                                Screen::ChangesPick, chosen));
    EXPECT_STREQ(chosen.name.data(), "D930504A.SNT");
    EXPECT_STREQ(chosen.date.data(), "93/05/04");
    EXPECT_STREQ(chosen.time.data(), "14:30");
    EXPECT_EQ(chosen.path, "C:\\SNT\\PC1\\D930504A.SNT");
    EXPECT_FALSE(list.exists());
    // The first wait showed the list, the June file highlighted on the first row.
    ASSERT_EQ(watcher->waits.size(), 2u);
    EXPECT_EQ(watcher->waits[0].rows[0].substr(2, 11), "D930612.SNT");
    EXPECT_EQ(watcher->waits[0].highlighted, 0);
    EXPECT_EQ(program->screen.savedAreas(), 0u);
}

TEST_F(PickTrackerFileTest, EscapeOrNoTrackerFilePicksNothing) {
    TrackerFileChoice chosen;
    chosen.path = "untouched";
    // An empty directory: Enter on the no-files line picks nothing.
    watcher->add({key::enter});
    EXPECT_FALSE(pickTrackerFile(trackerListContext(*program), "C:\\SNT", "PC1",
                                 program->trackerLists.second, Screen::SecondPick, chosen));
    EXPECT_NE(watcher->waits[0].screen.find("No Tracker Files Found"), std::string::npos);
    EXPECT_FALSE(program->trackerLists.noFiles);
    trackerFile("D930612.SNT", localTime(1993, 6, 12, 8, 1), 84);
    watcher->add({key::escape});
    EXPECT_FALSE(pickTrackerFile(trackerListContext(*program), "C:\\SNT", "PC1",
                                 program->trackerLists.changes, Screen::ChangesPick, chosen));
    EXPECT_EQ(chosen.path, "untouched");
    EXPECT_FALSE(program->trackerLists.changes.exists());
    EXPECT_FALSE(program->trackerLists.second.exists());
    EXPECT_EQ(watcher->remaining(), 0u);
}

} // namespace
} // namespace snt
