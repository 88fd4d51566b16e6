/*
 * Checks how host file names become DOS 8.3 names: a name that already fits is only upper-cased,
 * and others get up to three characters, a tilde and four base-36 digits of a hash. Pinned values
 * hold the hash and format still, and further tests cover clashes, independence from the order of
 * the names and the sort order. A plain reference implementation, built from local lambdas and
 * rounds of re-hashing with a rising salt, is then compared with assignShortNames over thousands
 * of random directories.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shell/platform/short_name.h"

namespace snt {
namespace {

TEST(ShortName, ValidNamesKeepTheirNameUpperCased) {
    struct Case {
        const char* host;
        const char* natural; // nullptr: needs an alias
    };
    const Case cases[] = {
        {"readme.txt", "README.TXT"},
        {"README", "README"},
        {"D930504A.SNT", "D930504A.SNT"},
        {"a~b!#$%.{}", "A~B!#$%.{}"},
        {"com0", "COM0"},
        {"LPT10", "LPT10"},
        {"12345678.123", "12345678.123"},
        {"123456789", nullptr},
        {"name.text", nullptr},
        {"a.b.c", nullptr},
        {".profile", nullptr},
        {"file.", nullptr},
        {"two words", nullptr},
        {"a+b", nullptr},
        {"a,b", nullptr},
        {"a;b", nullptr},
        {"a=b", nullptr},
        {"a[1]", nullptr},
        {"con", nullptr},
        {"CON.TXT", nullptr},
        {"aux", nullptr},
        {"nul.c", nullptr},
        {"prn", nullptr},
        {"com1", nullptr},
        {"LPT9.DOC", nullptr},
        {"caf\xc3\xa9", nullptr},
        {"", nullptr},
        {"tab\there", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> natural = naturalShortName(c.host);
        if (c.natural == nullptr)
            EXPECT_FALSE(natural.has_value()) << c.host;
        else
            EXPECT_EQ(natural.value_or("<none>"), c.natural) << c.host;
    }
}

// Listings are sorted by short name: the order is that of the twelve bytes, unsigned, also
// where names differ only in their last bytes or hold bytes above 7Fh.
TEST(ShortName, OrderIsTheOrderOfTheBytes) {
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const char alphabet[] = {
        '\0', 'A', 'Z', '~', '.', static_cast<char>(0x80), static_cast<char>(0xFF)};
    std::vector<ShortName> names(400);
    // The index 1 + random() % 2 * 4 is 1 or 5, so the first eight bytes are 'A' or 80h. That
    // allows 256 different beginnings for 400 names, so some pairs must be decided by the last
    // four bytes.
    for (ShortName& name : names) {
        // Two kinds of byte in the first eight, so that many names differ only in the last four.
        for (std::size_t i = 0; i < name.text.size(); ++i)
            name.text[i] = i < 8 ? alphabet[1 + random() % 2 * 4] : alphabet[random() % 7];
        // With one length for all, the bytes alone decide, including the zero bytes among the last
        // four.
        name.length = 12;
    }
    for (const ShortName& a : names)
        for (const ShortName& b : names) {
            // memcmp compares bytes as unsigned, so 80h sorts after 'Z'; a comparison of signed
            // chars would put it first.
            const int bytes = std::memcmp(a.text.data(), b.text.data(), 12);
            ASSERT_EQ(a < b, bytes < 0);
            ASSERT_EQ(a == b, bytes == 0);
        }
}

// Tracker files keep these names for ever: the hash and the format must never change.
TEST(ShortName, HashAndAliasFormatArePinned) {
    // Salt 0 mixes nothing in: the empty name gives the bare start value of the hash.
    EXPECT_EQ(shortNameHash("", 0), 0x811C9DC5u); // FNV-1a test vectors
    EXPECT_EQ(shortNameHash("a", 0), 0xE40C292Cu);
    // The pinned names cover the format's special cases: ".bashrc" loses its leading dot,
    // "x.tar.gz" is split at the last dot and gives XTA and GZ, a base without one usable
    // character leaves only the tilde and digits, and "text" is cut to TEX.
    const std::map<std::string, std::string> pinned = {
        {"Program Files", "PRO~D1E4"}, {".bashrc", "BAS~SMUW"},
        {"x.tar.gz", "XTA~YN7D.GZ"},   {"\xe6\x97\xa5.txt", "~5ANV.TXT"},
        {"My Documents", "MYD~03Q1"},  {"Some Long Name 17.text", "SOM~S5W1.TEX"},
    };
    for (const auto& [host, alias] : pinned) {
        EXPECT_EQ(hashedShortName(host, 0), alias) << host;
        EXPECT_TRUE(isValidShortName(alias)) << alias;
    }
    // The hash is taken over the host name as written, before upper-casing, so names that differ
    // only in case share REA but not the digits.
    EXPECT_EQ(hashedShortName("README", 1), "REA~ZS30");
    EXPECT_EQ(hashedShortName("readme", 1), "REA~TSKS");
}

// assignShortNames answers by position, names[i] belonging to hostNames[i]. The views point into
// the parameter, which lives until the function returns.
std::map<std::string, std::string> assigned(std::vector<std::string> hostNames) {
    std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
    std::vector<std::string> names = assignShortNames(views);
    std::map<std::string, std::string> byHost;
    for (std::size_t i = 0; i < hostNames.size(); ++i)
        byHost[hostNames[i]] = names[i];
    return byHost;
}

TEST(ShortName, SameNameInTwoCasesBothGetStableHashedNames) {
    // Both names would be README and neither has a better claim, so both give it up and go
    // straight to the hash with salt 1.
    std::map<std::string, std::string> two = assigned({"README", "readme", "notes.txt"});
    EXPECT_EQ(two["README"], "REA~ZS30");
    EXPECT_EQ(two["readme"], "REA~TSKS");
    EXPECT_EQ(two["notes.txt"], "NOTES.TXT");

    // A third sibling, even one that clashes too, changes neither name.
    std::map<std::string, std::string> three = assigned({"ReadMe", "README", "other", "readme"});
    EXPECT_EQ(three["README"], "REA~ZS30");
    EXPECT_EQ(three["readme"], "REA~TSKS");
    EXPECT_NE(three["ReadMe"], three["README"]);
    EXPECT_NE(three["ReadMe"], three["readme"]);
    EXPECT_EQ(three["other"], "OTHER");
}

TEST(ShortName, OutcomeDependsOnlyOnTheSetOfNames) {
    // Seven names have 5040 orders, few enough to try them all.
    std::vector<std::string> names = {"b",       "README", "Long File Name.doc", "readme", "a.txt",
                                      ".hidden", "Zeta"};
    std::map<std::string, std::string> first = assigned(names);
    // next_permutation reaches every order only when it starts from the sorted one; it returns
    // false after the last.
    std::sort(names.begin(), names.end());
    do {
        EXPECT_EQ(assigned(names), first);
    } while (std::next_permutation(names.begin(), names.end()));
}

TEST(ShortName, NaturalNameWinsOverAnAliasThatEqualsIt) {
    // "PRO~D1E4" is a valid 8.3 name of its own and the alias of "Program Files".
    std::map<std::string, std::string> names = assigned({"PRO~D1E4", "Program Files"});
    EXPECT_EQ(names["PRO~D1E4"], "PRO~D1E4");
    // At salt 0 the alias would be PRO~D1E4 again, so only this name moves on to salt 1.
    EXPECT_EQ(names["Program Files"], hashedShortName("Program Files", 1));
}

TEST(ShortName, ManySimilarNamesComeOutDistinct) {
    // All of these become PHO~xxxx.JPE, with 36^4 = 1679616 possible endings. With an even spread,
    // 20000 names give about 119 clashing pairs, so re-hashing is really put to work.
    std::vector<std::string> hostNames;
    for (int i = 0; i < 20000; ++i)
        hostNames.push_back("Photo from holiday " + std::to_string(i) + ".jpeg");
    std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
    std::vector<std::string> names = assignShortNames(views);
    // Sorting brings equal names together, so adjacent_find sees any duplicate.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const std::string& name : names)
        ASSERT_TRUE(isValidShortName(name)) << name;
}

// The names as they have always been made, written out plainly: tracker files hold them, so the
// faster making of them must give every one the same.
std::vector<std::string> referenceShortNames(const std::vector<std::string>& hostNames) {
    // Takes characters already upper-cased: lower-case letters are refused here, as are spaces,
    // control characters and bytes from 7Fh up.
    auto allowed = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && !(c >= 'a' && c <= 'z') &&
               std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
    };
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    auto natural = [&](const std::string& name) -> std::optional<std::string> {
        std::string up;
        for (char c : name)
            up += upper(c);
        // The first dot splits the name. A second one lands in the extension and is refused as a
        // character: "a.b.c" gives A and "B.C", which is short enough but holds a dot.
        std::size_t dot = up.find('.');
        std::string base = up.substr(0, dot);
        std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1);
        if (base.empty() || base.size() > 8 ||
            (dot != std::string::npos && (ext.empty() || ext.size() > 3)))
            return std::nullopt;
        for (char c : base + ext)
            if (!allowed(c)) return std::nullopt;
        // Only the base is compared, since DOS takes CON.TXT for the device as well.
        for (const char* device : {"CON", "PRN", "AUX", "NUL"})
            if (base == device) return std::nullopt;
        if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
            base[3] >= '1' && base[3] <= '9')
            return std::nullopt;
        return up;
    };
    auto hashed = [&](const std::string& name, int salt) {
        std::uint32_t h = 0x811C9DC5u;
        for (unsigned char c : name)
            h = (h ^ c) * 0x01000193u;
        // The xor with 0 changes nothing, but the multiplication counts: this is the hash step for
        // a zero byte, which sets the salt apart from the name's own bytes.
        if (salt > 0) {
            h = (h ^ 0u) * 0x01000193u;
            h = (h ^ static_cast<unsigned>(salt)) * 0x01000193u;
        }
        // A name of dots alone, such as "...", has to become an empty stem; substr with npos as
        // its start would throw.
        std::string stem = name.substr(name.find_first_not_of('.') == std::string::npos
                                           ? name.size()
                                           : name.find_first_not_of('.'));
        std::size_t dot = stem.rfind('.');
        std::string base = stem.substr(0, dot),
                    ext = dot == std::string::npos ? "" : stem.substr(dot + 1);
        std::string alias, tail;
        for (char c : base)
            if (alias.size() < 3 && allowed(upper(c))) alias += upper(c);
        alias += '~';
        std::string digits(4, '0');
        // Four base-36 digits hold values below 36^4. They are filled from the right, so leading
        // zeros stay: 37 would give "0011".
        h %= 36u * 36u * 36u * 36u;
        for (int i = 3; i >= 0; --i, h /= 36)
            digits[i] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[h % 36];
        alias += digits;
        for (char c : ext)
            if (tail.size() < 3 && allowed(upper(c))) tail += upper(c);
        return tail.empty() ? alias : alias + "." + tail;
    };
    std::size_t n = hostNames.size();
    std::vector<std::string> names(n);
    std::vector<bool> plain(n);
    std::vector<int> salt(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::string> name = natural(hostNames[i]);
        plain[i] = name.has_value();
        names[i] = name ? *name : hashed(hostNames[i], 0);
    }
    // The groups are built afresh in each round, because a new alias may hit a name that was
    // settled before. The salt rises by one a round at most, so it stays within a byte.
    for (int round = 0; round < 255; ++round) {
        std::map<std::string, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < n; ++i)
            groups[names[i]].push_back(i);
        std::vector<std::size_t> again;
        for (auto& [name, members] : groups) {
            if (members.size() < 2) continue;
            // Exactly one natural name in a group keeps it and the others move. With none, or with
            // two or more, the whole group moves.
            std::size_t naturals = 0;
            for (std::size_t i : members)
                naturals += plain[i] && salt[i] == 0;
            for (std::size_t i : members)
                if (!(naturals == 1 && plain[i] && salt[i] == 0)) again.push_back(i);
        }
        // The names to change are collected before any is changed, so the order of the host names
        // cannot influence the outcome.
        if (again.empty()) break;
        for (std::size_t i : again)
            names[i] = hashed(hostNames[i], ++salt[i]);
    }
    return names;
}

TEST(ShortName, NamesAreThoseTheyAlwaysWere) {
    // A pool of names that clash in every way: cases, aliases that are names of their own,
    // device names, dots, long and non-ASCII names.
    std::vector<std::string> pool = {"readme",
                                     "README",
                                     "ReadMe",
                                     "readme.txt",
                                     "README.TXT",
                                     "Program Files",
                                     "PRO~D1E4",
                                     "pro~d1e4",
                                     ".bashrc",
                                     ".BASHRC",
                                     "con",
                                     "CON.txt",
                                     "a.b.c",
                                     "A.B.C",
                                     "x.tar.gz",
                                     "...",
                                     "Some Long Name 17.text",
                                     "\xe6\x97\xa5.txt",
                                     "name.",
                                     "NAME",
                                     "12345678.123",
                                     "123456789",
                                     "two words",
                                     "file.TXT",
                                     "FILE.txt",
                                     "File.Txt"};
    for (int i = 0; i < 40; ++i)
        pool.push_back("Photo " + std::to_string(i) + ".jpeg");
    std::mt19937 random(3);
    // Each directory takes about a third of the 66 names, so different clashes meet in different
    // company. Both results follow the order of the names and are compared position by position.
    for (int directory = 0; directory < 3000; ++directory) {
        std::vector<std::string> names;
        for (const std::string& name : pool)
            if (random() % 3 == 0) names.push_back(name);
        std::vector<std::string_view> views(names.begin(), names.end());
        ASSERT_EQ(assignShortNames(views), referenceShortNames(names)) << directory;
    }
}

} // namespace
} // namespace snt
