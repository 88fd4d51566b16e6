/*
 * Turns host file names into distinct 8.3 names. Each name first gets its natural form or, failing
 * that, an alias hashed with salt 0; a hash table then looks for duplicates, and only when it
 * finds some do the sorting rounds of settleShortNameClashes run, raising the salt of the names
 * that clash. Everything works on ShortName values in arrays parallel to the host names, and the
 * string versions are wrappers around these. Bytes past a ShortName's length must stay zero, since
 * comparing and hashing read all 12.
 */
#include "shell/platform/short_name.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "shell/platform/fnv_hash.h"

namespace snt {

namespace {

// Filled in at compile time, one flag for each byte value. Space, control characters and bytes
// from 7Fh up stay false, and so do lower-case letters, so callers upper-case a character before
// asking.
struct CharacterTable {
    bool allowed[256] = {};
    constexpr CharacterTable() {
        for (int c = 0x21; c < 0x7F; ++c)
            allowed[c] = !(c >= 'a' && c <= 'z');
        for (char c : std::string_view("\"*+,./:;<=>?[\\]|"))
            allowed[static_cast<unsigned char>(c)] = false;
    }
};
constexpr CharacterTable characters;

} // namespace

bool isShortNameCharacter(char c) {
    // char may be signed: without the cast a byte such as E9h would index before the table.
    return characters.allowed[static_cast<unsigned char>(c)];
}

namespace {

bool isDeviceName(std::string_view base) {
    static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : devices)
        if (base == device) return true;
    // COM1 and LPT9 are devices; COM0 and COM10 are ordinary names.
    if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT"))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

char upperOf(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Appends the allowed characters of `from`, upper-cased, while `out` holds fewer than `limit`.
void appendAllowed(ShortName& out, std::string_view from, std::size_t limit) {
    for (char c : from) {
        // `limit` is the total length of `out`, not the number of characters to add.
        if (out.length >= limit) return;
        char upper = upperOf(c);
        if (isShortNameCharacter(upper)) out.text[out.length++] = upper;
    }
}

// Does not check for room: the caller makes sure that `out` holds fewer than 12 characters.
void append(ShortName& out, char c) {
    out.text[out.length++] = c;
}

// True when two of the names are equal; an open-addressing table of their indices.
bool anyEqual(const ShortName* names, std::size_t count) {
    if (count < 2) return false;
    // A power of two, so that a mask can replace the modulo, and at least twice `count`, so that a
    // probe always reaches a free slot: 20 names get 64 slots.
    std::size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    std::vector<std::uint32_t> table(slots, UINT32_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = hashShortName(names[i]) & (slots - 1);
        // UINT32_MAX marks a free slot; a taken one either holds an equal name or sends the probe
        // on to the next, wrapping at the end.
        while (table[at] != UINT32_MAX) {
            if (names[table[at]] == names[i]) return true;
            at = (at + 1) & (slots - 1);
        }
        table[at] = static_cast<std::uint32_t>(i);
    }
    return false;
}

} // namespace

std::uint64_t hashShortName(const ShortName& name) {
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, name.text.data(), 8);
    std::memcpy(&high, name.text.data() + 8, 4);
    std::uint64_t h = (low ^ (static_cast<std::uint64_t>(high) << 29)) * 0x9E3779B97F4A7C15ull;
    // The table index comes from the low bits, so the better mixed high bits are folded into them.
    return h ^ (h >> 31);
}

bool isValidShortName(std::string_view name) {
    // The split is at the first dot. In "A.B.C" the extension is "B.C", which fails below because
    // a dot is not an allowed character.
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    // A trailing dot, as in "NAME.", is refused here.
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    for (char c : base)
        if (!isShortNameCharacter(c)) return false;
    for (char c : extension)
        if (!isShortNameCharacter(c)) return false;
    return !isDeviceName(base);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upperOf(c);
    return out;
}

bool naturalShortNameInto(std::string_view hostName, ShortName& out) {
    out = ShortName{};
    // The length test also keeps append within the 12 bytes.
    if (hostName.empty() || hostName.size() > out.text.size()) return false;
    for (char c : hostName)
        append(out, upperOf(c));
    // On failure `out` may hold the upper-cased but invalid name, so it is of use only when this
    // returns true.
    return isValidShortName(out.view());
}

std::optional<std::string> naturalShortName(std::string_view hostName) {
    ShortName name;
    if (!naturalShortNameInto(hostName, name)) return std::nullopt;
    return std::string(name.view());
}

std::uint32_t shortNameHash(std::string_view hostName, std::uint8_t salt) {
    return saltedFnv1a<std::uint32_t>(hostName, salt);
}

void hashedShortNameInto(std::string_view hostName, std::uint8_t salt, ShortName& out) {
    std::string_view stem = hostName;
    // Without this, the last dot of ".bashrc" would leave an empty base and make "bashrc" the
    // extension.
    while (!stem.empty() && stem.front() == '.')
        stem.remove_prefix(1);
    std::size_t lastDot = stem.rfind('.');
    std::string_view base = lastDot == std::string_view::npos ? stem : stem.substr(0, lastDot);
    std::string_view extension =
        lastDot == std::string_view::npos ? std::string_view() : stem.substr(lastDot + 1);

    out = ShortName{};
    // May add nothing, when the base has no allowed character; the alias then starts with "~".
    appendAllowed(out, base, 3);
    append(out, '~');
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The hash covers the whole host name, leading dots and dropped characters included, so names
    // that look alike after filtering still tend to differ.
    std::uint32_t value = shortNameHash(hostName, salt) % (36u * 36u * 36u * 36u);
    // Fills the digits from the right: a value of 37 gives "0011".
    for (int i = 3; i >= 0; --i) {
        out.text[out.length + i] = digits[value % 36];
        value /= 36;
    }
    out.length += 4;
    const std::uint8_t beforeExtension = out.length;
    append(out, '.');
    // At most 3 + 1 + 4 = 8 characters come before the dot, so the dot and three more end at 12 at
    // the latest.
    appendAllowed(out, extension, beforeExtension + 4u);
    // The dot is overwritten with zero as well as cut off, because comparisons read the padding
    // too.
    if (out.length == beforeExtension + 1) out.text[--out.length] = 0; // no extension after all
}

std::string hashedShortName(std::string_view hostName, std::uint8_t salt) {
    ShortName name;
    hashedShortNameInto(hostName, salt, name);
    return std::string(name.view());
}

void firstShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out) {
    for (std::size_t i = 0; i < count; ++i)
        if (!naturalShortNameInto(hostNames[i], out[i]))
            hashedShortNameInto(hostNames[i], 0, out[i]);
}

// Expects `out` as firstShortNames left it: the salts start at 0, and a name counts as natural
// only while its salt is still 0.
void settleShortNameClashes(const std::string_view* hostNames, std::size_t count, ShortName* out) {
    std::vector<bool> natural(count);
    ShortName scratch;
    for (std::size_t i = 0; i < count; ++i)
        natural[i] = naturalShortNameInto(hostNames[i], scratch);
    std::vector<std::uint8_t> salt(count, 0);
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::uint32_t> rehash;
    // Each round rehashes only the names that clashed; 255 rounds cannot run out in practice
    // (it would take 255 successive 32-bit hash collisions).
    for (int round = 0; round < 255; ++round) {
        // Equal names side by side, each group in the byte order of its host names.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            // Sorting by short name makes every clash a run of neighbours, which the scan below
            // finds in one pass.
            if (!(out[a] == out[b])) return out[a] < out[b];
            return hostNames[a] < hostNames[b];
        });
        rehash.clear();
        for (std::size_t start = 0; start < count;) {
            std::size_t end = start + 1;
            while (end < count && out[order[end]] == out[order[start]])
                ++end;
            if (end - start >= 2) {
                std::size_t naturals = 0;
                for (std::size_t k = start; k < end; ++k)
                    naturals += natural[order[k]] && salt[order[k]] == 0;
                for (std::size_t k = start; k < end; ++k) {
                    std::uint32_t i = order[k];
                    // A lone natural name keeps its place while the aliases equal to it move on.
                    // With two naturals, such as "README" and "readme", neither has the better
                    // claim and both are rehashed.
                    if (!(naturals == 1 && natural[i] && salt[i] == 0)) rehash.push_back(i);
                }
            }
            start = end;
        }
        if (rehash.empty()) return;
        // The names change only after the scan, which compares them. A new alias may hit a name
        // settled earlier, so the next round looks at all of them again.
        for (std::uint32_t i : rehash)
            hashedShortNameInto(hostNames[i], ++salt[i], out[i]);
    }
}

// Names that do not clash keep the short names they always had; what takes part in a clash is
// every name of the directory, listed or not (a name beside a FIFO or a dangling link of the same
// name in another case now gets its alias where it used to keep its plain name).
void assignShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out) {
    firstShortNames(hostNames, count, out);
    // Nearly every directory ends here: its names are distinct as they are.
    if (anyEqual(out, count)) settleShortNameClashes(hostNames, count, out);
}

// The views must stay valid during the call; the result holds copies of its own.
std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames) {
    std::vector<ShortName> names(hostNames.size());
    assignShortNames(hostNames.data(), hostNames.size(), names.data());
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const ShortName& name : names)
        out.emplace_back(name.view());
    return out;
}

} // namespace snt
