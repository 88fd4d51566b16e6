#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dos_fixture.h"
#include "support/temp_tree.h"
#include "tracker/previous_tracker.h"
#include "tracker/snapshot_entries.h"

namespace snt {
namespace {

using test::localTime;

using test::dosDate;
using test::dosTime;

struct File {
    std::string name;
    std::int64_t modified;
    // A directory still gets the stamp in modified, so it would win on time if it were counted.
    bool directory = false;
};

// Today's file D940505.SNT is stamped 5 May 1994, 10:00.
TEST(PreviousTrackerFile, TheLatestStampNotLaterThanTodaysAndOfTwoAlikeTheHigherName) {
    const std::int64_t today = localTime(1994, 5, 5, 10, 0);
    struct Case {
        const char* name;
        std::vector<File> files;
        const char* expected; // "" for none
        // Passed to the search separately from the files, so it must match the stamp the row gives
        // D940505.SNT; the row set in 2000 overrides it for that reason.
        std::uint16_t todayDate = dosDate(1994, 5, 5);
    };
    // In the second row ZZZ.SNT has the highest name but dates from 1 May, while D940503A.SNT at
    // 18:00 on 4 May beats D940504.SNT at 10:00 that day.
    const Case cases[] = {
        {"none but today's", {{"D940505.SNT", today}}, ""},
        {"by stamp, not by name",
         {{"D940505.SNT", today},
          {"D940504.SNT", localTime(1994, 5, 4, 10, 0)},
          {"ZZZ.SNT", localTime(1994, 5, 1, 10, 0)},
          {"D940503A.SNT", localTime(1994, 5, 4, 18, 0)}},
         "D940503A.SNT"},
        {"years of two centuries: the stamp counts, not the name",
         {{"D940505.SNT", localTime(2000, 1, 2, 10, 0)},
          {"D991231.SNT", localTime(1999, 12, 31, 10, 0)},
          {"D000101.SNT", localTime(2000, 1, 1, 10, 0)}},
         "D000101.SNT",
         dosDate(2000, 1, 2)},
        {"a file later than today's passed over",
         {{"D940505.SNT", today},
          {"D940601.SNT", localTime(1994, 6, 1, 10, 0)},
          {"D940504.SNT", localTime(1994, 5, 4, 10, 0)}},
         "D940504.SNT"},
        {"the same stamp as today's counts as before it",
         {{"D940505.SNT", today}, {"D940505A.SNT", today}, {"D940504.SNT", today - 86400}},
         "D940505A.SNT"},
        {"of two alike the higher name",
         {{"D940505.SNT", today},
          {"D940504.SNT", localTime(1994, 5, 4, 10, 0)},
          {"D940504A.SNT", localTime(1994, 5, 4, 10, 0)},
          {"A940504.SNT", localTime(1994, 5, 4, 10, 0)}},
         "D940504A.SNT"},
        {"a directory of the name is no tracker file",
         {{"D940505.SNT", today},
          {"D940504.SNT", localTime(1994, 5, 4, 10, 0), true},
          {"D940503.SNT", localTime(1994, 5, 3, 10, 0)}},
         "D940503.SNT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row keeps one row's files from being candidates in the next.
        test::TempTree tree;
        for (const File& file : c.files) {
            if (file.directory)
                tree.makeDirectory(file.name);
            else
                tree.writeFile(file.name, "x");
            // The stamp is set last, since writing the file would replace it with the current
            // time.
            tree.setModified(file.name, file.modified);
        }
        std::unique_ptr<Dos> dos = test::makeDos(tree);
        const std::optional<TrackerFileFound> found =
            previousTrackerFile(*dos, "C:\\", "D940505.SNT", c.todayDate, dosTime(10, 0));
        // No result is compared as an empty name, which is how a row says that nothing should be
        // found.
        EXPECT_EQ(found ? found->name : "", c.expected);
    }
}

} // namespace
} // namespace snt
