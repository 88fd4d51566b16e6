#include "shell/command_line.h"

#include <algorithm>

#include "shell/platform/ascii.h"

namespace snt {

namespace {

// The tail buffer reads as spaces past its end, as the fill after the zero byte does inside it:
// a tail of the full 127 characters leaves no fill behind its zero byte.
char tailAt(const CommandLine& line, std::size_t position) {
    return position < line.commandTail.size() ? line.commandTail[position] : ' ';
}

bool optionAt(const CommandLine& line, const CommandOption& option, std::size_t position) {
    for (std::size_t i = 0; i < option.length; ++i)
        if (tailAt(line, position + i) != option.text[i]) return false;
    return true;
}

// Fills the /FILES: value field from the characters after the option; returns true when the
// digits of the value, however many, make 365 or more.
bool readFilesValue(CommandLine& line, std::size_t position) {
    line.filesValueField.fill(' ');
    std::uint64_t value = 0;
    bool digitsSoFar = true;
    for (std::size_t i = 0;; ++i) {
        char c = tailAt(line, position + i);
        if (c == ' ' || c == '\0') break;
        bool digit = c >= '0' && c <= '9';
        if (i < line.filesValueField.size() && digit) line.filesValueField[i] = c;
        // The value is formed by the digits up to the first non-digit; beyond the field's 11
        // characters it is still read (saturating), so a long value cannot wrap to a small one.
        if (!digit) digitsSoFar = false;
        if (digitsSoFar)
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                            0xFFFFFFFFull);
    }
    if (value >= keepCountLimit) return true;
    // Within the field this is the number its characters form up to the first space.
    line.keepCount = static_cast<std::uint16_t>(value);
    return false;
}

} // namespace

CommandLineOutcome readCommandLine(CommandLine& line, std::string_view tail) {
    line.commandTail.fill(' ');
    std::size_t length = std::min<std::size_t>(tail.size(), 127);
    std::size_t copied = 0;
    for (; copied < length && tail[copied] != '\r'; ++copied)
        line.commandTail[copied] = toUpperAscii(tail[copied]);
    line.commandTail[copied] = '\0';

    bool tooLarge = false;
    for (CommandOption& option : line.commandOptions) {
        std::size_t position = 0;
        while (tailAt(line, position) == ' ' && position < line.commandTail.size())
            ++position;
        while (position < line.commandTail.size()) {
            if (optionAt(line, option, position)) {
                option.given = 1;
                if (&option == &line.commandOptions[optionFiles])
                    tooLarge = readFilesValue(line, position + option.length);
                break;
            }
            // On to the next space, over exactly one space; a second space ends the search.
            ++position;
            while (tailAt(line, position) != ' ')
                ++position;
            ++position;
            if (tailAt(line, position) == ' ') break;
        }
    }
    return tooLarge ? CommandLineOutcome::FilesValueTooLarge : CommandLineOutcome::Read;
}

} // namespace snt
