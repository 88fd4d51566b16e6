#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tracker/tracker_entry.h"

namespace snt {
namespace {

// A record as a tracker file holds it, written byte by byte from its layout, then read and
// changed in place through a view: the view names the bytes of the layout, no others.
TEST(TrackerEntryView, AFileEntryInPlaceIsReadAndChangedAtItsOwnBytes) {
    std::array<std::uint8_t, fileEntrySize + 4> line{}; // a record with bytes around it
    line.fill(0xEE);
    std::uint8_t* record = line.data() + 2;
    const std::string name = "COMMAND.COM ";
    std::copy(name.begin(), name.end(), record);
    const std::array<std::uint8_t, 12> rest{0x34, 0x12, 0x21, 0x00, 0x60, 0xAB,
                                            0x9C, 0x1A, 0x78, 0x56, 0x34, 0x12};
    std::copy(rest.begin(), rest.end(), record + 12);

    const FileEntryView view(record);
    EXPECT_EQ(view.name(), "COMMAND.COM ");
    EXPECT_EQ(view.directoryPosition(), 0x1234);
    EXPECT_EQ(view.attribute(), 0x21);
    EXPECT_EQ(view.time(), 0x6000);
    EXPECT_EQ(view.date(), 0x9CAB);
    EXPECT_EQ(view.size(), 0x3456781Au);
    EXPECT_EQ(view.stamp()[0], 0x00); // time, date and size as they stand
    EXPECT_EQ(view.stamp()[7], 0x34);
    const FileEntry copy = view.copy();
    EXPECT_TRUE(std::equal(copy.bytes.begin(), copy.bytes.end(), record));
    EXPECT_EQ(copy.size(), view.size());

    const MutableFileEntryView place(record);
    place.setDirectoryPosition(0xBEEF);
    place.setAttribute(0x01);
    place.setTime(0x0102);
    place.setDate(0x0304);
    place.setSize(0x05060708);
    const std::array<std::uint8_t, 12> changed{0xEF, 0xBE, 0x01, 0x02, 0x01, 0x04,
                                               0x03, 0x08, 0x07, 0x06, 0x05, 0x12};
    EXPECT_TRUE(std::equal(changed.begin(), changed.end(), record + 12));
    EXPECT_EQ(FileEntryView(place).name(), "COMMAND.COM "); // and the name untouched
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, 2 + fileEntrySize, 3 + fileEntrySize})
        EXPECT_EQ(line[i], 0xEE) << i; // nothing written around the record
}

TEST(TrackerEntryView, ADirectoryEntryInPlaceLosesItsNumberAndTotalButNotItsPath) {
    DirectoryEntry entry = DirectoryEntry::blank();
    const std::string path = "C:\\DOS\\UTIL\\";
    std::copy(path.begin(), path.end(), entry.bytes.begin());
    const MutableDirectoryEntryView place = entry.view();
    place.setNumber(0x0302);
    place.setTotal(0x07060504);
    EXPECT_EQ(entry.bytes[66], 0x02);
    EXPECT_EQ(entry.bytes[67], 0x03);
    EXPECT_EQ(entry.bytes[74], 0x04);
    EXPECT_EQ(entry.bytes[77], 0x07);
    EXPECT_EQ(entry.number(), 0x0302);
    EXPECT_EQ(entry.total(), 0x07060504u);
    EXPECT_EQ(entry.path(), path + std::string(60 - path.size(), ' '));

    place.blankAfterPath();
    for (std::size_t i = 60; i < directoryEntrySize; ++i)
        EXPECT_EQ(entry.bytes[i], ' ') << i;
    EXPECT_EQ(DirectoryEntryView(place).path().substr(0, path.size()), path);
    EXPECT_FALSE(DirectoryEntryView{}); // a view of no record stands for none
    EXPECT_TRUE(DirectoryEntryView(entry.bytes));
}

} // namespace
} // namespace snt
