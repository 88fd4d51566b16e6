/*
 * Turns the text of a settings file into a list of entries, or into one message that says where
 * and why it failed. readSettingsFile gathers the bytes and hands them to parseSettingsFile, which
 * cuts them into lines for readLine; that checks the bytes, finds the setting and has quotedValue
 * or plainValue undo the quoting. Helpers report a problem as text, and empty text means success.
 * The first bad line ends the parse, with the entries before it still in the result beside the
 * error.
 */
#include "shell/platform/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/program_home.h"

namespace snt {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one (overlong forms, surrogates
// and values past U+10FFFF are not).
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so
    // they get length 0, as does a stray continuation byte (80 to BF).
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    // The second byte settles what the lead leaves open: after E0, below A0 is overlong; after ED,
    // A0 and up is a surrogate; after F0, below 90 is overlong; after F4, 90 and up is past
    // U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// What is wrong with the bytes of a line, or nothing.
std::optional<std::string> badBytes(std::string_view line) {
    for (std::size_t at = 0; at < line.size();) {
        const auto c = static_cast<unsigned char>(line[at]);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return "a control character (" + escapedText(line.substr(at, 1)) + ") in the line";
        if (c < 0x80) {
            ++at;
        } else if (std::size_t length = utf8Length(line, at)) {
            at += length;
        } else {
            return std::string("bytes that are not UTF-8 text in the line");
        }
    }
    return std::nullopt;
}

struct Value {
    std::string text;
    std::string problem; // empty when the value could be read
};

// After the opening quote at `at`: the text up to the closing one.
Value quotedValue(std::string_view rest) {
    const char quote = rest[0];
    Value value;
    std::size_t at = 1;
    for (; at < rest.size() && rest[at] != quote; ++at) {
        // Only double quotes have escapes. An escaped quote does not close the value, so "C:\" in
        // double quotes counts as not closed, while 'C:\' in single quotes is complete.
        if (quote == '"' && rest[at] == '\\' && at + 1 < rest.size()) {
            const char next = rest[at + 1];
            // strchr also matches a zero byte, but badBytes has already refused a line that holds
            // one.
            if (std::strchr("\"\\`$", next) == nullptr) value.text.push_back('\\');
            value.text.push_back(next);
            ++at;
        } else {
            value.text.push_back(rest[at]);
        }
    }
    // The loop stops on the closing quote or at the end of the line; a lone quote starts at the
    // end and is reported here.
    if (at >= rest.size()) {
        value.problem = std::string("the quote ") + quote +
                        " is not closed on this line (a value ends on its own line)";
    } else if (at + 1 < rest.size()) {
        value.problem = "something follows the value's closing quote: \"" +
                        escapedText(rest.substr(at + 1), 40) + "\"";
    }
    return value;
}

// A value without quotes: as it stands, but for "\\", which is one backslash.
Value plainValue(std::string_view rest, std::string_view name) {
    Value value;
    for (std::size_t at = 0; at < rest.size(); ++at) {
        if (rest[at] != '\\') {
            value.text.push_back(rest[at]);
        } else if (at + 1 < rest.size() && rest[at + 1] == '\\') {
            value.text.push_back('\\');
            ++at;
        } else {
            // The text gathered so far stays in the value, but readLine drops it once a problem is
            // set.
            value.problem = "a single backslash outside quotes, which systemd would drop: "
                            "write the value in single quotes, as in " +
                            std::string(name) + "='C:\\BIN', or the backslash twice";
            break;
        }
    }
    return value;
}

// The index in machineSettingNames is cast to the enum, so the two must keep the same order. The
// match is exact, upper case included.
std::optional<MachineSetting> settingNamed(std::string_view name) {
    for (std::size_t i = 0; i < machineSettingCount; ++i)
        if (machineSettingNames[i] == name) return static_cast<MachineSetting>(i);
    return std::nullopt;
}

std::string settingList() {
    std::string list;
    for (std::size_t i = 0; i < machineSettingCount; ++i)
        list += std::string(i == 0                         ? ""
                            : i + 1 == machineSettingCount ? " and "
                                                           : ", ") +
                std::string(machineSettingNames[i]);
    return list;
}

// One line of the file, its CR and its blanks at either end dropped: an entry, nothing (blank
// or a comment), or what is wrong with it.
std::string readLine(std::string_view line, int number, SettingsFile& file) {
    // The end is trimmed before the bytes are checked, or the CR of a CR LF line would be refused
    // as a control character. A CR elsewhere in the line is refused.
    while (!line.empty() && (blank(line.back()) || line.back() == '\r'))
        line.remove_suffix(1);
    // Comes before the test for "#", so a comment line with bad bytes is an error too.
    if (std::optional<std::string> problem = badBytes(line)) return *problem;
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    if (line.empty() || line.front() == '#') return "";

    // The first "=" divides the line, so a value may hold more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return "\"" + escapedText(line, 60) + "\" is not NAME=value";
    std::string_view name = line.substr(0, equals);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    std::optional<MachineSetting> setting = settingNamed(name);
    if (!setting)
        return "unknown setting \"" + escapedText(name, 40) + "\" (the settings are " +
               settingList() + ")";
    for (const SettingsFileEntry& entry : file.entries)
        if (entry.setting == *setting)
            return std::string(name) + " is set already, on line " + std::to_string(entry.line);

    std::string_view rest = line.substr(equals + 1);
    while (!rest.empty() && blank(rest.front()))
        rest.remove_prefix(1);
    // A quote opens a quoted value only as the first character. With nothing after the "=",
    // plainValue returns empty text and the setting is entered with an empty value.
    Value value = !rest.empty() && (rest[0] == '\'' || rest[0] == '"') ? quotedValue(rest)
                                                                       : plainValue(rest, name);
    if (!value.problem.empty()) return std::string(name) + ": " + value.problem;
    file.entries.push_back(SettingsFileEntry{*setting, std::move(value.text), number});
    return "";
}

} // namespace

std::string escapedText(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // The limit is compared with the bytes written so far, before each character, so no escape
        // or UTF-8 sequence is cut in half. With limit 40 and 39 bytes out, an escape character
        // still adds its four bytes (\x1B), and "..." follows if more text remains.
        if (out.size() >= limit) return out + "...";
        const auto c = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(text[at++]);
        } else if (c >= 0x80 && (length = utf8Length(text, at)) != 0 &&
                   !(c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
            // UTF-8 text stays, but for the C1 controls, which some terminals take as the start
            // of an escape sequence.
            out.append(text, at, length);
            at += length;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            out += c == '\n'   ? std::string("\\n")
                   : c == '\t' ? std::string("\\t")
                               : std::string{'\\', 'x', digits[c >> 4], digits[c & 15]};
            ++at;
        }
    }
    return out;
}

std::string settingsFilePathOf(const std::vector<std::string>& environment) {
    return xdgPathOf(environment, "XDG_CONFIG_HOME", ".config", "snt/snt.conf");
}

SettingsFileResult parseSettingsFile(const std::string& path, std::string_view text) {
    SettingsFileResult result;
    result.file.path = path;
    result.file.present = true;
    int number = 0;
    // A last line without a newline is read like the others, and a final newline adds no empty
    // line: "A\nB\n" is two lines.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        std::string problem = readLine(text.substr(start, end - start), number, result.file);
        if (!problem.empty()) {
            result.error = escapedText(path) + ":" + std::to_string(number) + ": " + problem;
            return result;
        }
        start = end + 1;
    }
    return result;
}

SettingsFileResult readSettingsFile(const std::string& path) {
    SettingsFileResult result;
    result.file.path = path;
    if (path.empty()) return result;
    auto failed = [&](const std::string& why) {
        result.error = escapedText(path) + ": the settings file cannot be read: " + why;
        return result;
    };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one; the check that follows refuses both.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // No file, or no directory for it: every setting has its default.
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return failed(std::strerror(errno));
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file judged is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a file";
        ::close(fd);
        return failed(why);
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The message is taken before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return failed(why);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return parseSettingsFile(path, text);
}

} // namespace snt
