// A host path typed where a DOS directory is asked for, answered with the DOS path that stands
// for it.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen/field_text.h"
#include "screen/host_path_answer.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

Dos machineOf(const std::string& drives, const std::string& currentDirectory) {
    MachineSettingsResult settings =
        readMachineSettings({"SNT_DRIVES=" + drives}, currentDirectory);
    EXPECT_EQ(settings.error, "");
    return Dos(std::move(settings.settings));
}

// The answer, and the field's text afterwards up to its first space.
template <std::size_t width>
std::pair<HostPathAnswer, std::string> answered(Dos& dos, const std::string& typed,
                                                bool withFileName = false) {
    std::array<std::uint8_t, width + 2> field{};
    setFieldText(field, typed);
    const HostPathAnswer answer = answerHostPath(dos, field, withFileName);
    const std::string_view text = fieldText(field);
    return {answer, std::string(text.substr(0, text.find(' ')))};
}

TEST(HostPathAnswer, AHostDirectoryIsAnsweredWithTheDosPathThatStandsForIt) {
    test::TempTree tree;
    for (const char* directory : {"c", "c/reports", "c/Annual Reports", "c/tmp", "c/tmp/deep"})
        tree.makeDirectory(directory);
    const test::TempTree elsewhere; // on no drive
    Dos dos = machineOf("C=" + tree.path("c") + ";D=" + tree.path("c/reports"), tree.path("c"));

    using Answer = HostPathAnswer;
    struct Case {
        std::string typed;
        bool withFileName;
        Answer answer;
        std::string field;
    };
    const Case cases[] = {
        {tree.path("c"), false, Answer::InField, "C:\\"},
        {tree.path("c/reports/"), false, Answer::InField, "D:\\"}, // the deepest drive wins
        {tree.path("c/tmp/deep"), false, Answer::InField, "C:\\TMP\\DEEP\\"},
        {tree.path("c/reports") + "/harddriv.rpt", true, Answer::InField, "D:\\HARDDRIV.RPT"},
        {tree.path("c/tmp"), true, Answer::InField, "C:\\TMP\\"}, // no file name in it
        {elsewhere.root(), false, Answer::OnNoDrive, elsewhere.root()},
        {elsewhere.path("x.rpt"), true, Answer::OnNoDrive, elsewhere.path("x.rpt")},
        // Nothing to answer: no host directory, a text up to its first space, a DOS path.
        {tree.path("c/missing"), false, Answer::None, tree.path("c/missing")},
        {tree.path("c/missing/x.rpt"), true, Answer::None, tree.path("c/missing/x.rpt")},
        {tree.path("c/Annual Reports"), false, Answer::None, tree.path("c/Annual")},
        {"C:\\REPORTS", false, Answer::None, "C:\\REPORTS"},
        {"", false, Answer::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(answered<60>(dos, c.typed, c.withFileName), std::make_pair(c.answer, c.field));
        EXPECT_EQ(hostPathMessage(c.answer).empty(), c.answer == Answer::None);
    }

    // Where the text also names a DOS directory (DOS takes "/" for "\" and cuts each name to
    // 8.3: C:\TMP\SNT-TEST\C here), it is that directory, as before.
    tree.makeDirectory("c/tmp/snt-test");
    tree.makeDirectory("c/tmp/snt-test/c");
    EXPECT_EQ(answered<60>(dos, tree.path("c")), std::make_pair(Answer::None, tree.path("c")));
}

TEST(HostPathAnswer, ADosPathThatDoesNotFitTheFieldIsSaidAndTheFieldKeepsTheText) {
    test::TempTree tree;
    tree.makeDirectory("c");
    // /tmp is Z:\TMP\, seven characters, in a field of four.
    Dos dos = machineOf("C=" + tree.path("c") + ";Z=/:network", tree.path("c"));
    EXPECT_EQ(answered<4>(dos, "/tmp"),
              std::make_pair(HostPathAnswer::TooLong, std::string("/tmp")));
    EXPECT_EQ(answered<7>(dos, "/tmp"),
              std::make_pair(HostPathAnswer::InField, std::string("Z:\\TMP\\")));
}

} // namespace
} // namespace snt
