// The daily report as cron runs it (snt /SCAN /QUIET /REPORT, no terminal) over three days of a
// PC whose files change in between: the report file byte for byte what Determine Drive Changes
// writes for the same two tracker files, every line of standard output checked against the host
// tree, and the exit codes a scheduler reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/configuration_fixture.h"
#include "report/determine_changes.h"
#include "report/drive_changes_fixture.h"
#include "shell/command_contexts.h"
#include "shell/unattended_fixture.h"
#include "support/dos_fixture.h"
#include "support/temp_tree.h"
#include "tracker/directory_key.h"
#include "tracker/scan_fixture.h"

namespace snt {
namespace {

namespace key = test::key;
constexpr std::uint16_t down = 0x5000;

bool onHost(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(end, at);
        if (next == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// What the report lists, in its order: the section's label and the DOS path its name line shows,
// the directory (which ends at column 79: 52 characters of a deep directory's key) and the name.
struct ReportEntry {
    std::string label, directory, name;
};
std::vector<ReportEntry> reportEntries(const std::string& report) {
    const std::map<std::string, std::string> labels = {{" Modified: ", "Modified: "},
                                                       {" New File: ", "New:      "},
                                                       {"  Missing: ", "Missing:  "}};
    std::vector<ReportEntry> entries;
    const std::vector<std::string> lines = linesOf(report, "\r\n");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() != 80 || line.substr(0, 2) != "--") continue;
        const auto label = labels.find(line.substr(2, 11));
        if (label == labels.end()) continue;
        const std::string& name = lines[i + 1];
        entries.push_back({label->second, trimmed(name.substr(28)), trimmed(name.substr(13, 12))});
    }
    return entries;
}

// One change the test made: how the report shows it and the line standard output must hold.
struct Change {
    std::string label;   // "Modified: "
    std::string shown;   // its DOS path as the report's name line shows it
    std::string line;    // the whole line
    std::string host;    // the file on the host
    std::string hostDir; // for a missing file: the host directory the line names
};

// A PC whose C: (the tree's pc) is scanned and whose D: (store, left out of the scan) holds
// SNT.CFG, the tracker files in D:\SNT\PC1\ and the report in D:\RPT\. The report is detailed,
// attributes count.
class DailyReportTest : public ::testing::Test {
protected:
    DailyReportTest() {
        for (const char* directory : {"pc", "store", "store/SNT", "store/SNT/PC1", "store/RPT"})
            tree.makeDirectory(directory);
        tree.writeFile("store/SNT.CFG",
                       test::configurationFile({"D:\\SNT", "D:\\RPT\\", "PC1", "", "", "D", "Y",
                                                "59", "Y", "Y", "Y", "Y"}));
        dos = test::makeDos({drives()}, tree.path("store"));
    }
    std::string drives() const {
        return "SNT_DRIVES=C=" + tree.path("pc") + ";D=" + tree.path("store");
    }
    test::ScanRun daily(const std::string& clock, const std::string& arguments) {
        return test::finishProgram(
            tree, test::startProgram(tree, "store", arguments, {drives(), "SNT_CLOCK=" + clock}));
    }
    // A file of the PC, dated 1 May 1994.
    void file(const std::string& relative, const std::string& content) {
        tree.writeFile("pc/" + relative, content);
        tree.setModified("pc/" + relative, dated);
    }
    std::string dosPath(const std::string& relative) {
        return dos->dosPathOf(tree.path("pc/" + relative)).value_or("(none)");
    }
    // The DOS path as the report shows it: a directory too deep for its path field by its key.
    std::string shown(const std::string& relative) {
        std::string path = dosPath(relative);
        const std::string directory = path.substr(0, path.rfind('\\') + 1);
        if (directory.size() <= directory_entry::pathSize) return path;
        return directoryKey(directory) + path.substr(directory.size());
    }
    void changed(const std::string& label, const std::string& relative, const std::string& line) {
        changes.push_back({label, shown(relative), label + line, tree.path("pc/" + relative), ""});
    }
    // Noted before the file goes, while its DOS path can be found.
    void missing(const std::string& relative, const std::string& hostDirectory, bool gone) {
        const std::string path = shown(relative);
        changes.push_back(
            {"Missing:  ", path,
             "Missing:  " + path + (gone ? " in a directory gone from " : " in ") + hostDirectory,
             tree.path("pc/" + relative), hostDirectory});
    }

    test::TempTree tree;
    std::unique_ptr<Dos> dos;
    std::vector<Change> changes;
    const std::int64_t dated = test::localTime(1994, 5, 1, 8, 0);
};

constexpr const char* deep = "LEVEL001/LEVEL002/LEVEL003/LEVEL004/LEVEL005/LEVEL006/LEVEL007";
constexpr const char* deepParent = "LEVEL001/LEVEL002/LEVEL003/LEVEL004/LEVEL005/LEVEL006";

TEST_F(DailyReportTest, TwoDaysOfChangesAreReportedAsMenuDReportsThemAndAQuietDayIsSilent) {
    // Day 1: the first tracker file; nothing to compare it with.
    test::makeDirectories(tree, std::string("pc/") + deep);
    test::makeDirectories(tree, std::string("pc/") + deepParent + "/DEEPGONE");
    test::makeDirectories(tree, "pc/Program Files/App");
    test::makeDirectories(tree, "pc/DOCS");
    test::makeDirectories(tree, "pc/OLDDIR");
    file("DOCS/LETTER.TXT", "Dear Sir");
    file("DOCS/NOTES.TXT", "notes");
    file("DOCS/README.TXT", "read me");
    file("DOCS/SAME.TXT", "as it was");
    file("Program Files/App/settings.ini", "[app]");
    file("Program Files/App/app.exe", "MZ");
    file("OLDDIR/OLD.TXT", "old");
    file(std::string(deep) + "/DEEP.TXT", "deep");
    file(std::string(deep) + "/GONE.TXT", "gone");
    file(std::string(deepParent) + "/DEEPGONE/LOST.TXT", "lost");

    const test::ScanRun first = daily("1994-05-04 10:00", "/SCAN /QUIET /REPORT");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "SNT: No tracker file before D940504.SNT in D:\\SNT\\PC1\\ to compare it "
                         "with; no report written.\n");
    EXPECT_EQ(first.err, "");
    EXPECT_FALSE(tree.exists("store/RPT/HARDDRIV.RPT"));

    // Between the days: resized, touched and made read-only; added (names that need aliases,
    // one that does not print, one in a directory deeper than 60 characters); removed, alone,
    // with their directories, and in the deep directory.
    const std::string host = tree.path("pc");
    tree.writeFile("pc/DOCS/LETTER.TXT", "Dear Sir or Madam");
    tree.setModified("pc/DOCS/LETTER.TXT", dated);
    changed("Modified: ", "DOCS/LETTER.TXT", host + "/DOCS/LETTER.TXT");
    tree.setModified("pc/DOCS/NOTES.TXT", dated + 2);
    changed("Modified: ", "DOCS/NOTES.TXT", host + "/DOCS/NOTES.TXT");
    tree.makeReadOnly("pc/DOCS/README.TXT");
    changed("Modified: ", "DOCS/README.TXT", host + "/DOCS/README.TXT");
    file("DOCS/Letter to Bob.txt", "Dear Bob");
    changed("New:      ", "DOCS/Letter to Bob.txt", host + "/DOCS/Letter to Bob.txt");
    file("DOCS/\xC3\x84rger.txt", "!");
    changed("New:      ", "DOCS/\xC3\x84rger.txt", host + "/DOCS/\xC3\x84rger.txt");
    file("bell\a.txt", "ding");
    changed("New:      ", "bell\a.txt", host + "/bell\\x07.txt");
    file(std::string(deep) + "/New Deep File.txt", "new");
    changed("New:      ", std::string(deep) + "/New Deep File.txt",
            host + "/" + deep + "/New Deep File.txt");
    missing("Program Files/App/settings.ini", host + "/Program Files/App", false);
    tree.remove("pc/Program Files/App/settings.ini");
    missing("OLDDIR/OLD.TXT", host, true);
    tree.remove("pc/OLDDIR/OLD.TXT");
    tree.remove("pc/OLDDIR");
    missing(std::string(deep) + "/GONE.TXT", host + "/" + deep, false);
    tree.remove(std::string("pc/") + deep + "/GONE.TXT");
    // A key holds the first 45 characters of its path: the directory named is the deepest
    // whole one of them.
    missing(std::string(deepParent) + "/DEEPGONE/LOST.TXT",
            host + "/LEVEL001/LEVEL002/LEVEL003/LEVEL004", true);
    tree.remove(std::string("pc/") + deepParent + "/DEEPGONE/LOST.TXT");
    tree.remove(std::string("pc/") + deepParent + "/DEEPGONE");

    // Day 2: what changed, on standard output, and code 1.
    const test::ScanRun second = daily("1994-05-05 10:00", "/SCAN /QUIET /REPORT");
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_EQ(second.err, "");
    for (char c : second.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    ASSERT_FALSE(second.out.empty());
    EXPECT_EQ(second.out.back(), '\n'); // every line ends with LF, none with CR
    const std::vector<std::string> lines = linesOf(second.out, "\n");
    EXPECT_EQ(lines[0], "SNT: 3 modified, 4 new, 4 missing; D:\\SNT\\PC1\\D940505.SNT compared "
                        "with D940504.SNT");

    // Each line in the report's order, as the test's own record of the change says it.
    const std::string report = tree.readFile("store/RPT/HARDDRIV.RPT");
    const auto entries = reportEntries(report);
    ASSERT_EQ(entries.size(), changes.size()) << report;
    ASSERT_EQ(lines.size(), entries.size() + 1) << second.out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ReportEntry& entry = entries[i];
        SCOPED_TRACE(entry.directory + entry.name);
        const auto change = std::find_if(changes.begin(), changes.end(), [&](const Change& c) {
            const std::size_t nameAt = c.shown.rfind('\\') + 1;
            return c.label == entry.label && c.shown.substr(nameAt) == entry.name &&
                   c.shown.substr(0, std::min<std::size_t>(nameAt, 52)) == entry.directory;
        });
        ASSERT_NE(change, changes.end());
        EXPECT_EQ(lines[i + 1], change->line);
        // And the host agrees: a modified or new file is there, a missing one is not, and the
        // directory named for it is.
        EXPECT_EQ(onHost(change->host), change->label != "Missing:  ");
        if (!change->hostDir.empty()) {
            EXPECT_TRUE(onHost(change->hostDir));
        }
    }

    // The same two tracker files compared by Determine Drive Changes (N to scanning the drives):
    // the same report, byte for byte.
    ASSERT_EQ(::rename(tree.path("store/RPT/HARDDRIV.RPT").c_str(),
                       tree.path("store/RPT/DAILY.RPT").c_str()),
              0);
    {
        test::ConfiguredProgram menu(tree, {drives()}, "store");
        loadConfiguration(configurationLoadContext(*menu));
        menu->screen.showScreen(Screen::ColourBackground, {.noWait = true});
        menu.keys->add({key::tab, key::tab, key::tab});
        menu.keys->add("NNN");
        // The older file (second in the list, newest first), then the newer one; no printing.
        menu.keys->add({key::ctrlEnter, down, key::enter, key::enter, key::enter});
        determineDriveChanges(driveChangesContext(*menu));
        EXPECT_EQ(menu.keys->remaining(), 0u);
    }
    EXPECT_EQ(tree.readFile("store/RPT/HARDDRIV.RPT"), tree.readFile("store/RPT/DAILY.RPT"));

    // Day 3, nothing changed: a report without entries, nothing said, code 0.
    const test::ScanRun third = daily("1994-05-06 10:00", "/SCAN /QUIET /REPORT");
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.out, "");
    EXPECT_EQ(third.err, "");
    const std::string quiet = tree.readFile("store/RPT/HARDDRIV.RPT");
    EXPECT_NE(quiet.find("As Of: 05/06/94"), std::string::npos) << quiet;
    EXPECT_TRUE(reportEntries(quiet).empty());
    // Without /QUIET the summary says so.
    tree.remove("store/SNT/PC1/D940506.SNT");
    const test::ScanRun told = daily("1994-05-06 10:30", "/SCAN /REPORT");
    EXPECT_EQ(told.exitCode, 0) << told.err;
    EXPECT_EQ(told.out, "SNT: 0 modified, 0 new, 0 missing; D:\\SNT\\PC1\\D940506.SNT compared "
                        "with D940505.SNT\n");

    // Again the same day: nothing scanned or reported, the day's report as it was, code 0.
    for (const char* arguments : {"/SCAN /QUIET /REPORT", "/SCAN /REPORT"}) {
        const std::string before = tree.readFile("store/RPT/HARDDRIV.RPT");
        const test::ScanRun again = daily("1994-05-06 11:00", arguments);
        EXPECT_EQ(again.exitCode, 0) << arguments;
        EXPECT_EQ(again.out, std::string(arguments).find("QUIET") != std::string::npos
                                 ? ""
                                 : "SNT: No Drive Scan Performed. Drives already scanned today. \n")
            << arguments;
        EXPECT_EQ(again.err, "") << arguments;
        EXPECT_EQ(tree.readFile("store/RPT/HARDDRIV.RPT"), before) << arguments;
    }
}

// A report that is not whole: today's tracker file is written all the same (not code 3), the
// report's trouble is one line on standard error, and the code is 8.
TEST_F(DailyReportTest, AReportThatIsNotWholeIsSaidOnStandardErrorAndEndsWithEight) {
    test::makeDirectories(tree, "pc/DOCS");
    for (int f = 0; f < 20; ++f)
        file("DOCS/F" + std::to_string(f) + ".TXT", "x");
    const std::string older = "store/SNT/PC1/D940504.SNT";
    const std::string olderPlace = "D:\\SNT\\PC1\\D940504.SNT (" + tree.path(older) + ")";
    struct Case {
        std::string name;
        std::function<void(const std::string& whole)> damage;
        std::string line;
        bool listsChanges;
    };
    const Case cases[] = {
        {"a read-only report in the way",
         [&](const std::string&) {
             tree.writeFile("store/RPT/HARDDRIV.RPT", "yesterday's");
             tree.makeReadOnly("store/RPT/HARDDRIV.RPT");
         },
         "SNT: No report written: D:\\RPT\\HARDDRIV.RPT (" + tree.path("store/RPT/HARDDRIV.RPT") +
             ") could not be made (a read-only file or a directory of the name?).",
         false},
        {"the older file damaged in its directories",
         [&](const std::string& whole) { tree.writeFile(older, whole.substr(0, 82 + 30)); },
         "SNT: No report written: the tracker file " + olderPlace + " is damaged.", false},
        {"the older file cut short in its files",
         [&](const std::string& whole) {
             tree.writeFile(older, whole.substr(0, whole.size() - 40));
         },
         "SNT: The report is incomplete: the tracker file " + olderPlace +
             " is damaged or could not be read part way; D:\\RPT\\HARDDRIV.RPT says where.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : tree.list("store/SNT/PC1"))
            tree.remove("store/SNT/PC1/" + name);
        if (tree.exists("store/RPT/HARDDRIV.RPT")) {
            ::chmod(tree.path("store/RPT/HARDDRIV.RPT").c_str(), 0644);
            tree.remove("store/RPT/HARDDRIV.RPT");
        }
        ASSERT_EQ(daily("1994-05-04 10:00", "/SCAN /QUIET").exitCode, 0);
        c.damage(tree.readFile(older));
        tree.setModified(older, test::localTime(1994, 5, 4, 10, 0));
        file("DOCS/A.TXT", "new"); // before the damage, in name order
        const test::ScanRun run = daily("1994-05-05 10:00", "/SCAN /QUIET /REPORT");
        tree.remove("pc/DOCS/A.TXT");
        EXPECT_EQ(run.exitCode, 8);
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.out.rfind("SNT: ", 0) == 0, c.listsChanges) << run.out;
        EXPECT_TRUE(tree.exists("store/SNT/PC1/D940505.SNT"));
    }
}

} // namespace
} // namespace snt
