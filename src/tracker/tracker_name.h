#pragma once
// Where tracker files live and what they are called: one tracker directory per PC (the scan
// directory, then the PC name), and in it one file per scan, named after the day of the scan.

#include <string>
#include <string_view>

namespace snt {

class Dos;

inline constexpr std::string_view trackerExtension = ".SNT";

// Today's tracker name from the system date: "D" and the last two digits of the year, the month
// and the day (D930504 on 4 May 1993); with the letter, "A" behind it (D930504A), the name the
// interactive commands offer.
std::string makeTrackerName(const Dos& dos, bool withLetter);

// The scan directory, a "\" unless it ends with one, the PC name, and a "\" unless the text so
// far ends with one: C:\SNT and PC1 give C:\SNT\PC1\; C:\SNT\ and no PC name give C:\SNT\.
// Both texts are taken up to their first zero byte.
std::string trackerDirectory(std::string_view scanDirectory, std::string_view pcName);

} // namespace snt
