/*
 * Gives the host names of a directory distinct short names of at most eight characters, a dot and
 * three more. A name that fits once upper-cased keeps that form; another gets one built from a
 * hash of the host name and a salt. assignShortNames first names each entry without regard to the
 * others, then looks for equal results, and only if there are some lets settleShortNameClashes
 * move the younger names on to higher salts. Ages are asked for in that last step alone, through a
 * callback.
 */
#include "shell/platform/short_name.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "shell/platform/ascii.h"
#include "shell/platform/fnv_hash.h"

namespace snt {

namespace {

struct CharacterTable {
    bool allowed[256] = {};
    constexpr CharacterTable() {
        // Space, control characters, lower case and bytes from 7F up stay refused, so callers
        // upper-case a character before they test it.
        for (int c = 0x21; c < 0x7F; ++c)
            allowed[c] = !(c >= 'a' && c <= 'z');
        for (char c : std::string_view("\"*+,./:;<=>?[\\]|"))
            allowed[static_cast<unsigned char>(c)] = false;
    }
};
constexpr CharacterTable characters;

} // namespace

bool isShortNameCharacter(char c) {
    // char may be signed, and without the cast a byte from 80 up would become a negative index.
    return characters.allowed[static_cast<unsigned char>(c)];
}

namespace {

// Takes the name without its extension, so CON.TXT is refused as well as CON. COM1 to COM9 are
// devices here; COM0 and COM10 are not.
bool isDeviceName(std::string_view base) {
    static constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : devices)
        if (base == device) return true;
    if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT"))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

// Appends the allowed characters of `from`, upper-cased, while `out` holds fewer than `limit`.
void appendAllowed(ShortName& out, std::string_view from, std::size_t limit) {
    for (char c : from) {
        if (out.length >= limit) return;
        char upper = toUpperAscii(c);
        if (isShortNameCharacter(upper)) out.text[out.length++] = upper;
    }
}

// Does not check for room: naturalShortNameInto tests the length beforehand, and
// hashedShortNameInto writes at most 1 + 1 + 6 + 1 + 3 = 12 characters.
void append(ShortName& out, char c) {
    out.text[out.length++] = c;
}

// True when two of the names are equal; an open-addressing table of their indices.
bool anyEqual(const ShortName* names, std::size_t count) {
    if (count < 2) return false;
    // A power of two lets a mask replace the remainder, and at least twice the count leaves free
    // slots, so that probing ends. 20 names get 64 slots.
    std::size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    std::vector<std::uint32_t> table(slots, UINT32_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = hashShortName(names[i]) & (slots - 1);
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
    // Reads twelve bytes whatever the length, so equal names must also have equal bytes after
    // their end.
    std::memcpy(&low, name.text.data(), 8);
    std::memcpy(&high, name.text.data() + 8, 4);
    std::uint64_t h = (low ^ (static_cast<std::uint64_t>(high) << 29)) * 0x9E3779B97F4A7C15ull;
    // Folds high bits down, because the tables here pick a slot from the low bits.
    return h ^ (h >> 31);
}

bool isValidShortName(std::string_view name) {
    // Splits at the first dot; a second one falls in the extension, where it is not an allowed
    // character. "README." fails for its empty extension and ".rc" for its empty base.
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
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
        c = toUpperAscii(c);
    return out;
}

// On false, `out` may hold a rejected name; firstShortNameInto then overwrites it.
bool naturalShortNameInto(std::string_view hostName, ShortName& out) {
    out = ShortName{};
    if (hostName.empty() || hostName.size() > out.text.size()) return false;
    for (char c : hostName)
        append(out, toUpperAscii(c));
    return isValidShortName(out.view());
}

std::optional<std::string> naturalShortName(std::string_view hostName) {
    ShortName name;
    if (!naturalShortNameInto(hostName, name)) return std::nullopt;
    return std::string(name.view());
}

std::uint64_t shortNameHash(std::string_view hostName, std::uint32_t salt) {
    return saltedFnv1a<std::uint64_t>(hostName, salt);
}

// "long file.text" becomes "L~", six digits and ".TEX". A base with no allowed character starts at
// the "~". Leading dots are left out of the visible parts, but the hash covers the whole host
// name.
void hashedShortNameInto(std::string_view hostName, std::uint32_t salt, ShortName& out) {
    std::string_view stem = hostName;
    while (!stem.empty() && stem.front() == '.')
        stem.remove_prefix(1);
    std::size_t lastDot = stem.rfind('.');
    std::string_view base = lastDot == std::string_view::npos ? stem : stem.substr(0, lastDot);
    std::string_view extension =
        lastDot == std::string_view::npos ? std::string_view() : stem.substr(lastDot + 1);

    out = ShortName{};
    appendAllowed(out, base, 1);
    append(out, '~');
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::uint64_t aliases = 36ull * 36 * 36 * 36 * 36 * 36;
    const std::uint64_t hash = shortNameHash(hostName, salt);
    // Both halves of the hash count towards the remainder. The digits are filled from the last to
    // the first with leading zeros, so there are always six: a value of 37 gives 000011.
    std::uint64_t value = (hash ^ (hash >> 32)) % aliases;
    for (int i = 5; i >= 0; --i) {
        out.text[out.length + i] = digits[value % 36];
        value /= 36;
    }
    out.length += 6;
    const std::uint8_t beforeExtension = out.length;
    append(out, '.');
    appendAllowed(out, extension, beforeExtension + 4u);
    // The dot's byte goes back to zero because hashShortName reads past the length.
    if (out.length == beforeExtension + 1) out.text[--out.length] = 0; // no extension after all
}

std::string hashedShortName(std::string_view hostName, std::uint32_t salt) {
    ShortName name;
    hashedShortNameInto(hostName, salt, name);
    return std::string(name.view());
}

void firstShortNameInto(std::string_view hostName, ShortName& out) {
    if (!naturalShortNameInto(hostName, out)) hashedShortNameInto(hostName, 0, out);
}

void firstShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out) {
    for (std::size_t i = 0; i < count; ++i)
        firstShortNameInto(hostNames[i], out[i]);
}

namespace {

// Which of two names meeting on one short name keeps it.
class Ages {
public:
    Ages(const std::string_view* hostNames, const AgeOf& ageOf)
        : hostNames_(hostNames), ageOf_(ageOf) {}

    // Compares what is known, then birth time, then inode, then the host name. As host names in a
    // directory differ, no two entries tie, which the settling relies on.
    bool older(std::uint32_t a, std::uint32_t b) {
        // `x` stays valid while of(b) adds an entry: an unordered_map keeps references to its
        // elements through a rehash.
        const EntryAge& x = of(a);
        const EntryAge& y = of(b);
        if (x.known != y.known) return x.known < y.known;
        if (x.known == EntryAge::Known::BirthTime &&
            (x.bornSeconds != y.bornSeconds || x.bornNanoseconds != y.bornNanoseconds))
            return x.bornSeconds != y.bornSeconds ? x.bornSeconds < y.bornSeconds
                                                  : x.bornNanoseconds < y.bornNanoseconds;
        if (x.known != EntryAge::Known::Nothing && x.inode != y.inode) return x.inode < y.inode;
        return hostNames_[a] < hostNames_[b];
    }

private:
    // Keeps each age, so the callback runs at most once for an entry and its answer cannot change
    // between comparisons.
    const EntryAge& of(std::uint32_t i) {
        auto known = ages_.find(i);
        if (known == ages_.end()) known = ages_.emplace(i, ageOf_(i)).first;
        return known->second;
    }

    const std::string_view* hostNames_;
    const AgeOf& ageOf_;
    std::unordered_map<std::uint32_t, EntryAge> ages_; // of the few names that meet
};

} // namespace

// Each name claims its candidates in turn; a short name already held goes to the older of its
// holder and the claimant, and the other claims its next candidate. With one order of age for
// every short name this ends where taking the names oldest first ends, whatever the order of the
// claims; only the names that meet are ever aged.
void settleShortNameClashes(const std::string_view* hostNames, std::size_t count, ShortName* out,
                            const AgeOf& ageOf) {
    constexpr std::uint32_t empty = UINT32_MAX;
    std::size_t slots = 16;
    while (slots < count * 2)
        slots *= 2;
    const std::size_t mask = slots - 1;
    std::vector<std::uint32_t> holder(slots, empty);
    std::unordered_map<std::uint32_t, std::uint32_t> salts; // of the names that moved on
    Ages ages(hostNames, ageOf);
    for (std::size_t first = 0; first < count; ++first) {
        auto claimant = static_cast<std::uint32_t>(first);
        while (true) {
            std::size_t at = hashShortName(out[claimant]) & mask;
            // Stops at a free slot or at a holder of the same short name. A slot once taken is
            // never freed, only handed over, so the probe chains stay whole.
            while (holder[at] != empty && !(out[holder[at]] == out[claimant]))
                at = (at + 1) & mask;
            if (holder[at] == empty) {
                holder[at] = claimant;
                break;
            }
            // Both have the same short name, so the slot remains right for the new holder. The
            // loser goes on as the claimant and may in turn push out a younger holder elsewhere.
            if (ages.older(claimant, holder[at])) std::swap(claimant, holder[at]);
            // A new entry in `salts` starts at 0, the salt of the first hashed name, so the first
            // retry uses 1.
            const std::uint32_t salt = ++salts[claimant];
            hashedShortNameInto(hostNames[claimant], salt, out[claimant]);
        }
    }
}

void assignShortNames(const std::string_view* hostNames, std::size_t count, ShortName* out,
                      const AgeOf& ageOf) {
    firstShortNames(hostNames, count, out);
    // Nearly every directory ends here: its names are distinct as they are.
    if (anyEqual(out, count)) settleShortNameClashes(hostNames, count, out, ageOf);
}

// `ages` runs parallel to `hostNames`. If it is shorter, at() throws, but only when a name without
// an age meets another on a short name.
std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames,
                                          const std::vector<EntryAge>& ages) {
    std::vector<ShortName> names(hostNames.size());
    assignShortNames(hostNames.data(), hostNames.size(), names.data(),
                     [&](std::size_t i) { return ages.at(i); });
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const ShortName& name : names)
        out.emplace_back(name.view());
    return out;
}

} // namespace snt
