// The check that keeps the layers apart (cmake/check_layer_includes.cmake), run on a file of one
// layer with the build's own map of the layers: an include of a layer above it, of a sibling, or
// of no layer fails with one line that names the rule; the layers below pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/temp_tree.h"

namespace snt {
namespace {

struct Checked {
    int exitCode = -1;
    std::string output;
};

// Writes `file` under src/, making its directories.
void writeSource(const test::TempTree& tree, const std::string& file, const std::string& text) {
    const std::string directory = file.substr(0, file.rfind('/'));
    std::string made = "src";
    if (!tree.exists(made)) tree.makeDirectory(made);
    for (std::size_t at = 0; at <= directory.size();) {
        const std::size_t slash = std::min(directory.find('/', at), directory.size());
        made += "/" + directory.substr(at, slash - at);
        if (!tree.exists(made)) tree.makeDirectory(made);
        at = slash + 1;
    }
    tree.writeFile("src/" + file, text);
}

// The check of `layer`, whose one file is `file` (under src/) holding `text`; `other`, when
// given, is a file under src/ beside it that belongs to no layer.
Checked checkLayer(const std::string& layer, const std::string& file, const std::string& text,
                   const std::string& other = "") {
    test::TempTree tree;
    writeSource(tree, file, text);
    if (!other.empty()) writeSource(tree, other, "");
    tree.writeFile("map.cmake", "include(\"" SNT_BUILD_DIR "/layers/layer_map.cmake\")\n"
                                "set(SNT_LAYER_" +
                                    layer + "_FILES " + file + ")\n");
    const std::string command =
        "'" SNT_CMAKE "' -DLAYER=" + layer + " '-DSOURCE_DIR=" + tree.root() +
        "' '-DMAP=" + tree.path("map.cmake") + "' '-DSTAMP=" + tree.path("checked") +
        "' -P '" SNT_SOURCE_DIR "/cmake/check_layer_includes.cmake' >'" + tree.path("out.txt") +
        "' 2>&1";
    const int status = std::system(command.c_str());
    Checked checked;
    checked.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    checked.output = tree.readFile("out.txt");
    // The stamp that lets the layer be built is there exactly when the check passed.
    EXPECT_EQ(tree.exists("checked"), checked.exitCode == 0) << checked.output;
    return checked;
}

TEST(LayerIncludes, EachLayerIncludesOnlyTheLayersBelowIt) {
    struct Case {
        const char* layer;
        const char* file;
        const char* include;
        const char* refusal;    // the reason in the line, or nullptr when it passes
        const char* other = ""; // a file under src/ of no layer
    };
    const Case cases[] = {
        {"screen", "screen/probe.cpp", "tracker/record_table.h", nullptr},
        {"screen", "screen/probe.cpp", "shell/platform/dos.h", nullptr},
        {"screen", "screen/probe.cpp", "tracker/drive_scan.h", "tracker is not below screen"},
        {"screen", "screen/probe.h", "shell/program.h", "shell is not below screen"},
        {"platform", "shell/platform/probe.cpp", "screen/screen_engine.h",
         "screen is not below platform"},
        {"record_tables", "tracker/record_table.cpp", "screen/orderly_stop.h",
         "screen is not below record_tables"},
        // The siblings: neither includes the other.
        {"tracker", "tracker/probe.cpp", "config/configuration_file.h",
         "config is not below tracker"},
        {"config", "config/probe.cpp", "tracker/tracker_list.h", "tracker is not below config"},
        {"report", "report/probe.cpp", "tracker/drive_scan.h", nullptr},
        {"report", "report/probe.cpp", "shell/command_contexts.h", "shell is not below report"},
        {"shell", "shell/probe.cpp", "report/daily_report.h", nullptr},
        {"shell", "shell/probe.cpp", "snt_version.h", nullptr},
        {"screen", "screen/probe.cpp", "util/helpers.h", "it is no file of any layer"},
        {"screen", "screen/probe.cpp", "util/helpers.h", "no layer holds it", "util/helpers.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
        const Checked checked = checkLayer(
            c.layer, c.file,
            std::string("// A file of the layer.\n\n#include \"") + c.include + "\"\n", c.other);
        if (c.refusal == nullptr) {
            EXPECT_EQ(checked.exitCode, 0) << checked.output;
            continue;
        }
        EXPECT_NE(checked.exitCode, 0);
        EXPECT_NE(checked.output.find(std::string("src/") + c.file + ":3: " + c.layer +
                                      " may not include " + c.include + " (" + c.refusal + ")\n"),
                  std::string::npos)
            << checked.output;
        EXPECT_NE(checked.output.find("Layers call down, never up"), std::string::npos);
    }
}

// Every wrong include has its line, between quotes or angle brackets, counted whatever the lines
// before it hold (brackets left open across lines, separators, line continuations); what is no
// include (a comment, a system header, a text in a string) is passed over.
TEST(LayerIncludes, EveryWrongIncludeIsToldAndNothingElse) {
    const Checked checked = checkLayer("screen", "screen/probe.cpp",
                                       "#define WIDE(x) \\\n"
                                       "    x; x\n"
                                       "\n"
                                       "int values[] = {values[\n"
                                       "    0]};\n"
                                       "#include <vector>\n"
                                       "// #include \"shell/program.h\"\n"
                                       "#include \"screen/screen_engine.h\"\n"
                                       "  #  include \"report/report_file.h\"\n"
                                       "const char* text = \"#include \\\"shell/program.h\\\"\";\n"
                                       "#include \"config/configuration_file.h\" // the options\n"
                                       "#include <tracker/drive_scan.h>\n");
    EXPECT_NE(checked.exitCode, 0);
    EXPECT_NE(checked.output.find("src/screen/probe.cpp:9: screen may not include "
                                  "report/report_file.h (report is not below screen)\n"
                                  "src/screen/probe.cpp:11: screen may not include "
                                  "config/configuration_file.h (config is not below screen)\n"
                                  "src/screen/probe.cpp:12: screen may not include "
                                  "tracker/drive_scan.h (tracker is not below screen)\n"),
              std::string::npos)
        << checked.output;
    EXPECT_EQ(checked.output.find("program.h"), std::string::npos) << checked.output;
}

} // namespace
} // namespace snt
