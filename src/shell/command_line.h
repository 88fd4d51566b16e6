#pragma once
// The command line: the tail DOS hands over, upper-cased, and the five options found in it.

#include <array>
#include <cstdint>
#include <string_view>

namespace snt {

struct CommandOption {
    std::uint8_t length = 0;
    char text[8] = {};
    std::uint8_t given = 0;
};

enum CommandOptionIndex : std::size_t {
    optionHelp = 0,
    optionScan = 1,
    optionQuiet = 2,
    optionFiles = 3,
    // With /SCAN: today's tracker file compared with the one before it, the report written and
    // the changes listed on standard output.
    optionReport = 4
};

struct CommandLine {
    // The tail, upper-cased, ended by a zero byte; the rest of the buffer holds spaces, on which
    // the option search relies.
    std::array<char, 128> commandTail{};
    std::array<CommandOption, 5> commandOptions{
        CommandOption{2, "/?", 0}, CommandOption{5, "/SCAN", 0}, CommandOption{6, "/QUIET", 0},
        CommandOption{7, "/FILES:", 0}, CommandOption{7, "/REPORT", 0}};
    std::array<char, 11> filesValueField{};
    std::uint16_t keepCount = 7;

    bool given(CommandOptionIndex option) const { return commandOptions[option].given != 0; }
};

// The largest /FILES: value accepted is one below this.
inline constexpr std::uint32_t keepCountLimit = 365;

enum class CommandLineOutcome {
    Read,
    FilesValueTooLarge, // the range notice is due, then the end of the program
};

// Reads `tail` (the characters after the program name) into `line`.
CommandLineOutcome readCommandLine(CommandLine& line, std::string_view tail);

} // namespace snt
