/*
 * Composes tracker file names from the DOS date and the directory path they belong in, as text
 * only, without looking at the disk.
 */
#include "tracker/tracker_name.h"

#include "screen/number_text.h"
#include "shell/platform/dos.h"

namespace snt {

namespace {

std::string_view untilZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

void appendBackslashUnlessThere(std::string& path) {
    // An empty scan directory becomes "\", while an empty PC name adds nothing, since the path
    // already ends with one.
    if (path.empty() || path.back() != '\\') path.push_back('\\');
}

} // namespace

std::string makeTrackerName(const Dos& dos, bool withLetter) {
    const DosDate date = dos.getDate();
    // The digits are placeholders, overwritten in pairs at 1, 3 and 5.
    std::string name = "D900101";
    decimalDigits16(static_cast<std::uint16_t>(date.year % 100), 2, &name[1]);
    decimalDigits16(date.month, 2, &name[3]);
    decimalDigits16(date.day, 2, &name[5]);
    if (withLetter) name.push_back('A');
    return name;
}

std::string trackerDirectory(std::string_view scanDirectory, std::string_view pcName) {
    std::string path(untilZero(scanDirectory));
    appendBackslashUnlessThere(path);
    path += untilZero(pcName);
    appendBackslashUnlessThere(path);
    return path;
}

} // namespace snt
