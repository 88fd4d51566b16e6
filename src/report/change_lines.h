#pragma once
// The daily report told on standard output, for cron mail and the journal, as a scheduled
// checker tells it (AIDE's --check from cron): the summary first, then one line per change in
// the report's order, each naming a place a person can go and look at:
//
//   SNT: 2 modified, 1 new, 1 missing; C:\SNT\PC1\D930504.SNT compared with D930503.SNT
//   Modified: /home/me/pc/Program Files/App/app.ini
//   Modified: /home/me/pc/AUTOEXEC.BAT
//   New:      /home/me/pc/notes/To do.txt
//   Missing:  C:\DOCS\O~1UUJY4.TXT in /home/me/pc/docs
//
// - A modified or new file is named by its host path, found through the drive map from its DOS
//   path (the 8.3 aliases lead to the host's names); a directory recorded under a key is found
//   by the real path the scan kept for it. A file gone from the host since the scan is named by
//   its DOS path, "(not on the host now)".
// - A missing file is named by its DOS path as the report shows it, and the host path of its
//   directory; a directory gone as well is named by the nearest directory above it that is there
//   ("in a directory gone from ..."), or its drive is not mapped any more.
// - Host names are escaped where they do not print (shell/platform/host_text.h): no line holds a
//   control character.

#include <string>
#include <unordered_map>
#include <vector>

#include "report/daily_report.h"

namespace snt {

class Dos;

// "SNT: 2 modified, 1 new, 1 missing; C:\SNT\PC1\D930504.SNT compared with D930503.SNT".
std::string summaryLine(const DailyReportResult& report);
// "SNT: No tracker file before D930504.SNT in C:\SNT\PC1\ to compare it with; no report
// written."
std::string noOlderFileLine(const DailyReportResult& report);

// One line per change, in the report's order. `deepPaths` holds the real DOS paths of today's
// directories recorded under a key, by their keys.
std::vector<std::string> changeLines(Dos& dos, const DailyReportResult& report,
                                     const std::unordered_map<std::string, std::string>& deepPaths);

} // namespace snt
