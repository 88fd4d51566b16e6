/*
 * Sorts the host's command line into a HostOptions value and builds the texts for --help and
 * --version. readHostOptions first collects flags and DOS arguments in one pass, then settles on a
 * single action; main acts on it, and for a normal run hands dosArguments to the DOS command tail.
 * The text functions only return strings, so printing them and dealing with a failed write are
 * left to the caller.
 */
#include "shell/host_options.h"

#include "snt_version.h"

namespace snt {

HostOptions readHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    bool help = false, version = false, settings = false, dosOnly = false;
    for (const std::string& argument : arguments) {
        // An argument shorter than two characters, even an empty one, cannot equal "--" and goes
        // to DOS. Once dosOnly is set everything lands here: "--help -- --version /SCAN" asks for
        // the help, and DOS gets "--version" and "/SCAN". A second "--" is passed on as well.
        if (dosOnly || argument.compare(0, 2, "--") != 0) {
            options.dosArguments.push_back(argument);
        } else if (argument == "--") {
            dosOnly = true;
        } else if (argument == "--help") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--settings") {
            settings = true;
        } else if (options.problem.empty()) {
            // The first unknown option is the one reported: with "--foo --bar" the text names
            // --foo, and --bar is dropped.
            options.problem = "unknown option " + argument + " (snt --help shows the options)";
        }
    }
    // Decided after the loop, so the order of the options does not matter: "--version --help"
    // gives Help. The problem is tested first, so "--help --foo" is refused. Without a match the
    // action keeps its initial value, Run.
    if (!options.problem.empty())
        options.action = HostOptions::Action::Refuse;
    else if (help)
        options.action = HostOptions::Action::Help;
    else if (version)
        options.action = HostOptions::Action::Version;
    else if (settings)
        options.action = HostOptions::Action::Settings;
    return options;
}

std::string usageText(const std::string& home, const std::string& settingsFile) {
    std::string text =
        "Usage: snt [--help|--version|--settings] [--] [/?] [/SCAN] [/QUIET] [/FILES:n]\n"
        "           [/REPORT]\n"
        "Zuzorezud, the disk change tracker: it scans the drives of an emulated DOS PC\n"
        "into a tracker file, later compares them with it, and reports the files that\n"
        "were modified, are new and are missing.\n"
        "\n"
        "Options of the emulated PC, before the DOS command line:\n"
        "  --help      show this text and end\n"
        "  --version   show the version and end\n"
        "  --settings  show the settings in force, where each comes from, and the drives\n"
        "  --          what follows belongs to the DOS command line\n"
        "\n"
        "The DOS command line (read in upper case, options one space apart):\n"
        "  /?          show the help pages and end\n"
        "  /SCAN       the unattended scan: at most one tracker file a day\n"
        "  /QUIET      no windows during /SCAN\n"
        "  /FILES:n    /SCAN keeps the newest n tracker files (0-364, default 7)\n"
        "  /REPORT     /SCAN also compares today's tracker file with the one before it,\n"
        "              writes the report HARDDRIV.RPT and lists the changes on standard\n"
        "              output (nothing with /QUIET on a day without changes)\n"
        "\n"
        "Settings of the emulated PC (the environment, else the settings file):\n"
        "  SNT_DRIVES  drives: C=/home/me;D=/srv/data:fixed;A=/media/floppy:removable;\n"
        "              N=/mnt/share:network (default C: here, Y: the home, Z: /)\n"
        "  SNT_PATH    the DOS PATH, e.g. Y:\\;C:\\BIN (default Y:\\, then PATH)\n"
        "  SNT_VIDEO   color, mono or vga\n"
        "  NO_COLOR    when set, the monochrome display unless SNT_VIDEO says otherwise\n"
        "  SNT_CLOCK   the PC's clock at start, YYYY-MM-DD HH:MM\n"
        "  SNT_MEMORY  KiB of memory the program may take\n"
        "  SNT_LPT1, SNT_LPT2  printer ports: a host file, or |command\n"
        "  SNT_THREADS threads that read directories ahead of a scan (0: none)\n"
        "\n"
        "Files: the settings file, NAME=value lines read at every start, is\n"
        "  $XDG_CONFIG_HOME/snt/snt.conf (~/.config/snt/snt.conf)";
    // The text so far stops after the path, without punctuation or a line end, so each branch must
    // bring both.
    text += settingsFile.empty()
                ? ";\n  there is none here, for neither XDG_CONFIG_HOME nor HOME is set.\n"
                : ",\n  here " + settingsFile + ".\n";
    // The same pattern as for the settings file: an unfinished line that either branch completes.
    text += "Drive Y: is the program's home, $XDG_DATA_HOME/snt (~/.local/share/snt)";
    text += home.empty() ? ";\n  there is none here, for neither XDG_DATA_HOME nor HOME is set.\n"
                         : ",\n  here " + home + ".\n";
    // The exit codes are written out by hand, not taken from exit_codes.h, so a code that changes
    // there must be changed here too.
    text += "  It holds SNT.CFG and, by default, the tracker files and reports.\n"
            "\n"
            "Exit codes:\n"
            "  0  a normal end; for /SCAN today's tracker file written, or there already\n"
            "  1  /SCAN /REPORT: the report lists at least one change\n"
            "  2  the emulated PC cannot go on: a bad setting, or a key no one can press\n"
            "  3  /SCAN: no tracker file written because something failed\n"
            "  8  a report not written in full\n"
            "More in snt(1).\n";
    return text;
}

std::string versionText() {
    // The std::string around programVersion makes the joins work on strings; two character
    // pointers cannot be added.
    return "snt (Zuzorezud) " + std::string(programVersion) +
           "\nCopyright (c) the Zuzorezud authors. Free software under the MIT licence.\n";
}

} // namespace snt
