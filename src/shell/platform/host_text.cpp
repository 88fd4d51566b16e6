#include "shell/platform/host_text.h"

#include <cstdint>

namespace snt {

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

bool printableAscii(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// The characters of no width that change how the text around them reads: the line and
// paragraph separators, the marks and overrides of direction (a name can show another name with
// them), the joiners and the byte order mark.
bool invisibleFormat(std::uint32_t code) {
    return code == 0x00AD || code == 0x061C || code == 0x180E ||
           (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
           (code >= 0xFFF9 && code <= 0xFFFB);
}

// The length of the sound UTF-8 sequence of a printable character at `at` (one from U+00A0 on,
// neither a surrogate, an overlong form nor a character of no width), or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    // The C1 controls, U+0080 to U+009F, are escaped.
    return code >= 0xA0 && !invisibleFormat(code) ? length : 0;
}

} // namespace

std::string printableHostText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte == '\\') {
            out += "\\\\";
            ++at;
        } else if (printableAscii(byte)) {
            out.push_back(static_cast<char>(byte));
            ++at;
        } else if (std::size_t length = printableSequence(text, at); length != 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            appendEscaped(out, byte);
            ++at;
        }
    }
    return out;
}

std::string printableDosText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (printableAscii(byte))
            out.push_back(c);
        else
            appendEscaped(out, byte);
    }
    return out;
}

} // namespace snt
