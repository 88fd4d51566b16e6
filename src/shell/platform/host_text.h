#pragma once
// Host names in lines meant for cron mail and the journal: every character that shows as itself
// stays (ASCII from space to "~", and UTF-8 sequences of characters from U+00A0 on); a control
// character, DEL, a C1 control, a character of no width that changes how the text reads (a
// direction override, a line separator) and a byte that is no part of a sound UTF-8 sequence are
// written as \xHH byte by byte, and a backslash as \\, so that the line holds no control
// character and the name can be read back from it, as ls -b writes names.

#include <string>
#include <string_view>

namespace snt {

std::string printableHostText(std::string_view text);

// A DOS path or name for the same lines: its backslashes stay as they are (they separate the
// names), and every byte outside ASCII from space to "~" is written as \xHH.
std::string printableDosText(std::string_view text);

} // namespace snt
