/*
 * Checks how host file names become short names of up to eight characters and an extension of up
 * to three, and which entry keeps a name that several want. naturalShortName answers for names
 * that fit as they are, hashedShortName builds an alias from a name and a salt, and
 * assignShortNames applies both to a whole directory, asking for ages where names meet. Small
 * helpers build ages and key the results by host name, so the order of entries drops out. A slow,
 * plain version of the rule, oldestFirst with referenceShortNames, is compared with
 * assignShortNames on random directories.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "shell/platform/short_name.h"

namespace snt {
namespace {

TEST(ShortName, ValidNamesKeepTheirNameUpperCased) {
    struct Case {
        const char* host;
        const char* natural; // nullptr: needs an alias
    };
    // The limits are met exactly by 12345678.123 and passed by one in 123456789 and name.text.
    // Device names are refused in either case and with an extension too, as in nul.c, while com0
    // and LPT10 lie just outside the reserved numbers and stay ordinary names.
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
    // The seed is fixed and the generator's output is set by the C++ standard, so a failing pair
    // comes back on the next run.
    std::mt19937 random(7);
    const char alphabet[] = {
        '\0', 'A', 'Z', '~', '.', static_cast<char>(0x80), static_cast<char>(0xFF)};
    // The first eight bytes are drawn from alphabet entries 1 and 5, 'A' and 80h. That makes 256
    // possible beginnings for 400 names, so some names must share one and be told apart by their
    // last four bytes, which are drawn from all seven entries.
    std::vector<ShortName> names(400);
    for (ShortName& name : names) {
        // Two kinds of byte in the first eight, so that many names differ only in the last four.
        for (std::size_t i = 0; i < name.text.size(); ++i)
            name.text[i] = i < 8 ? alphabet[1 + random() % 2 * 4] : alphabet[random() % 7];
        // The length is the same for all the names, so they can differ in their bytes alone.
        name.length = 12;
    }
    // The loops take each pair in both orders and each name with itself, so equality and both
    // directions of the comparison are covered.
    for (const ShortName& a : names)
        for (const ShortName& b : names) {
            // memcmp compares bytes as unsigned, which puts 80h after '~' (7Eh). A comparison of
            // signed chars would put it before 'A'.
            const int bytes = std::memcmp(a.text.data(), b.text.data(), 12);
            ASSERT_EQ(a < b, bytes < 0);
            ASSERT_EQ(a == b, bytes == 0);
        }
}

// Tracker files keep these names for ever: the hash and the format must never change.
TEST(ShortName, HashAndAliasFormatArePinned) {
    // Salt 0 adds nothing after the name, which is why the plain FNV-1a values come out.
    EXPECT_EQ(shortNameHash("", 0), 0xCBF29CE484222325ull); // FNV-1a test vectors
    EXPECT_EQ(shortNameHash("a", 0), 0xAF63DC4C8601EC8Cull);
    // An alias is the name's first usable character in upper case, "~", six digits from 0-9 and
    // A-Z, and up to three characters of the last extension. Thus "Some Long Name 17.text" gives
    // S, ~, IHTL2Q and .TEX. The dot that begins .bashrc starts no extension, and a name with no
    // usable first character, such as the Japanese one, begins with "~" itself.
    const std::map<std::string, std::string> pinned = {
        {"Program Files", "P~FKOBNT"},
        {".bashrc", "B~EHWEDX"},
        {"x.tar.gz", "X~ZG32O6.GZ"},
        {"\xe6\x97\xa5.txt", "~DJ6A89.TXT"},
        {"My Documents", "M~MAD786"},
        {"Some Long Name 17.text", "S~IHTL2Q.TEX"},
        {"", "~4M9PKX"},
    };
    for (const auto& [host, alias] : pinned) {
        EXPECT_EQ(hashedShortName(host, 0), alias) << host;
        EXPECT_TRUE(isValidShortName(alias)) << alias;
    }
    // Salts: a zero byte and the salt's bytes, least significant first, after the name.
    EXPECT_EQ(hashedShortName("README", 1), "R~JY0FTF");
    // The host name is hashed as it is spelled, so names that differ in case alone get different
    // aliases and can part at the first salt.
    EXPECT_EQ(hashedShortName("readme", 1), "R~UCCZQZ");
    // 256 is 0100h, whose lowest byte is zero: a hash that took in one byte of the salt would
    // confuse it with other salts.
    EXPECT_EQ(hashedShortName("README", 256), "R~7NYDUC");
    // 70000 is 11170h, so the bytes after the zero begin 70h, 11h, 01h, which reaches a third byte
    // of the salt.
    EXPECT_EQ(hashedShortName("README", 70000), "R~CRSFPL");
}

EntryAge born(std::int64_t seconds, std::uint64_t inode, std::uint32_t nanoseconds = 0) {
    EntryAge age;
    age.known = EntryAge::Known::BirthTime;
    age.bornSeconds = seconds;
    age.bornNanoseconds = nanoseconds;
    age.inode = inode;
    return age;
}

// The birth fields stay at their defaults and must not be compared, since this kind of age vouches
// for the inode alone.
EntryAge inodeOnly(std::uint64_t inode) {
    EntryAge age;
    age.known = EntryAge::Known::InodeOnly;
    age.inode = inode;
    return age;
}

struct Aged {
    std::string host;
    EntryAge age;
};

// Runs assignShortNames and keys the result by host name, so expectations need not follow the
// order of the entries. Host names must be distinct, as a second equal one would overwrite the
// first in the map.
std::map<std::string, std::string> assigned(const std::vector<Aged>& entries) {
    std::vector<std::string_view> views;
    std::vector<EntryAge> ages;
    for (const Aged& entry : entries) {
        // The view borrows the string in entries, which outlives the call below.
        views.push_back(entry.host);
        ages.push_back(entry.age);
    }
    // The names come back in the order of the views, so name i belongs to entry i.
    std::vector<std::string> names = assignShortNames(views, ages);
    std::map<std::string, std::string> byHost;
    for (std::size_t i = 0; i < entries.size(); ++i)
        byHost[entries[i].host] = names[i];
    return byHost;
}

// Where names meet, the oldest keeps the name and each younger one takes its next salted alias
// that no older one holds.
TEST(ShortName, TheOldestOfNamesThatMeetKeepsTheName) {
    struct Case {
        const char* what;
        std::vector<Aged> entries;
        std::map<std::string, std::string> expected;
    };
    // These are the first aliases tried by an entry that has lost its natural name. They are
    // computed here because their spelling is pinned in the test above.
    const std::string readme1 = hashedShortName("readme", 1),
                      README1 = hashedShortName("README", 1);
    // A name that fits tries itself first and then salts 1, 2 and so on. A name that does not fit
    // starts with its alias of salt 0, so a "Program Files" that loses P~FKOBNT goes on to salt 1.
    // Ages compare by birth second, nanosecond, inode and finally the host name's bytes, where
    // "README" comes before "readme".
    const Case cases[] = {
        {"two cases, the lower one older",
         {{"readme", born(100, 9)}, {"README", born(200, 5)}, {"notes.txt", born(50, 1)}},
         {{"readme", "README"}, {"README", README1}, {"notes.txt", "NOTES.TXT"}}},
        {"two cases, the upper one older",
         {{"readme", born(200, 5)}, {"README", born(100, 9)}},
         {{"readme", readme1}, {"README", "README"}}},
        {"born in the same second: the nanoseconds",
         {{"readme", born(100, 5, 7)}, {"README", born(100, 9, 3)}},
         {{"readme", readme1}, {"README", "README"}}},
        {"born at the same moment: the lower inode",
         {{"readme", born(100, 9)}, {"README", born(100, 5)}},
         {{"readme", readme1}, {"README", "README"}}},
        {"no birth time: the lower inode, whatever else the age holds",
         {{"readme", inodeOnly(5)}, {"README", inodeOnly(9)}},
         {{"readme", "README"}, {"README", README1}}},
        {"two hard links of one file: the byte order of the host names",
         {{"readme", born(100, 5)}, {"README", born(100, 5)}},
         {{"README", "README"}, {"readme", readme1}}},
        {"an entry that could not be looked at is the youngest",
         {{"readme", EntryAge{}}, {"README", born(900, 9)}},
         {{"readme", readme1}, {"README", "README"}}},
        {"three: the youngest last",
         {{"ReadMe", born(300, 1)}, {"README", born(100, 2)}, {"readme", born(200, 3)}},
         {{"README", "README"}, {"readme", readme1}, {"ReadMe", hashedShortName("ReadMe", 1)}}},
        {"an alias that is a name of its own, the alias older",
         {{"Program Files", born(100, 1)}, {"P~FKOBNT", born(200, 2)}},
         {{"Program Files", "P~FKOBNT"}, {"P~FKOBNT", hashedShortName("P~FKOBNT", 1)}}},
        {"an alias that is a name of its own, the name older",
         {{"Program Files", born(200, 1)}, {"P~FKOBNT", born(100, 2)}},
         {{"Program Files", hashedShortName("Program Files", 1)}, {"P~FKOBNT", "P~FKOBNT"}}},
        // README's next alias is R~JY0FTF, the plain name of a third entry: the older of the two
        // keeps it.
        {"a younger name's next alias held by an older name: the one after",
         {{"readme", born(100, 1)}, {"README", born(300, 2)}, {"R~JY0FTF", born(200, 3)}},
         {{"readme", "README"},
          {"README", hashedShortName("README", 2)},
          {"R~JY0FTF", "R~JY0FTF"}}},
        {"a younger name's next alias that a still younger name has: taken from it",
         {{"readme", born(100, 1)}, {"README", born(200, 2)}, {"R~JY0FTF", born(300, 3)}},
         {{"readme", "README"},
          {"README", "R~JY0FTF"},
          {"R~JY0FTF", hashedShortName("R~JY0FTF", 1)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(assigned(c.entries), c.expected) << c.what;
}

TEST(ShortName, OutcomeDependsOnlyOnTheNamesAndTheirAges) {
    // By age, readme takes README, R~JY0FTF keeps its own name, and ReadMe, born in the same
    // second with a higher inode, takes an alias. README comes later still, finds README and its
    // first alias R~JY0FTF both held, and ends at salt 2. Assigning in the order of the list
    // instead would give other names.
    std::vector<Aged> entries = {
        {"b", born(1, 1)},      {"README", born(5, 2)}, {"Long File Name.doc", born(3, 3)},
        {"readme", born(2, 4)}, {"a.txt", born(9, 5)},  {"R~JY0FTF", born(4, 6)},
        {"ReadMe", born(4, 7)}};
    std::map<std::string, std::string> first = assigned(entries);
    auto byHost = [](const Aged& a, const Aged& b) { return a.host < b.host; };
    // next_permutation stops after the last order in sequence, so it must start from the sorted
    // one to visit all 5,040 orders of the seven entries.
    std::sort(entries.begin(), entries.end(), byHost);
    do {
        EXPECT_EQ(assigned(entries), first);
    } while (std::next_permutation(entries.begin(), entries.end(), byHost));
}

// Ages are asked for only where names meet: a directory without meetings costs no look at any
// entry, and one with a meeting only at the entries that meet.
TEST(ShortName, OnlyTheNamesThatMeetAreAged) {
    // These names are too long and hold spaces, so each needs an alias, and all share the same
    // first letter and extension. The six digits of hash alone keep them apart.
    std::vector<std::string> hostNames;
    for (int i = 0; i < 20000; ++i)
        hostNames.push_back("Photo from holiday " + std::to_string(i) + ".jpeg");
    std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
    std::vector<ShortName> names(views.size());
    std::size_t asked = 0;
    // Counts how often an age is asked for and makes a lower index the older entry.
    const AgeOf counting = [&](std::size_t i) {
        ++asked;
        return born(static_cast<std::int64_t>(i), i);
    };
    // This overload writes one short name for each view into names, which must already have room
    // for them.
    assignShortNames(views.data(), views.size(), names.data(), counting);
    // Some 31 bits of hash: 20,000 similar names expect 0.09 pairs that meet (four digits of hash
    // made about 120).
    EXPECT_LE(asked, 4u);
    std::vector<std::string> sorted;
    for (const ShortName& name : names) {
        ASSERT_TRUE(isValidShortName(name.view())) << name.view();
        sorted.emplace_back(name.view());
    }
    // Sorting brings equal names next to each other, so finding no equal neighbours proves that
    // the names are unique.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

    // This differs from photo 7 in case alone, and the hash sees case, so the two aliases differ.
    // README and readme do meet, which accounts for the lower bound of two looks and for two more
    // in the upper one.
    views.push_back("photo FROM holiday 7.JPEG"); // no meeting: nobody aged
    views.push_back("README");
    views.push_back("readme");
    // The output array has to grow along with the views before the second call.
    names.resize(views.size());
    asked = 0;
    assignShortNames(views.data(), views.size(), names.data(), counting);
    EXPECT_LE(asked, 6u);
    EXPECT_GE(asked, 2u);
}

// The rule written out plainly: oldest first, each name takes its first candidate that no older
// name took.
std::vector<std::size_t> oldestFirst(const std::vector<std::string>& hostNames,
                                     const std::vector<EntryAge>& ages) {
    // Builds a key that sorts oldest first. The kind of age decides first, by its enum value, and
    // fields which that kind does not vouch for count as 0, so leftover values decide nothing. The
    // host name comes last and settles full ties.
    auto key = [&](std::size_t i) {
        const EntryAge& a = ages[i];
        const bool known = a.known != EntryAge::Known::Nothing;
        const bool birth = a.known == EntryAge::Known::BirthTime;
        return std::make_tuple(static_cast<int>(a.known), birth ? a.bornSeconds : 0,
                               birth ? a.bornNanoseconds : 0u, known ? a.inode : 0u, hostNames[i]);
    };
    // Positions are sorted and not the entries themselves, so callers can use the result to index
    // their own arrays.
    std::vector<std::size_t> order(hostNames.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

std::vector<std::string> referenceShortNames(const std::vector<std::string>& hostNames,
                                             const std::vector<EntryAge>& ages) {
    // Names are handed out from oldest to youngest, so this set holds just what older entries took
    // when a younger one looks.
    std::set<std::string> taken;
    std::vector<std::string> names(hostNames.size());
    for (std::size_t i : oldestFirst(hostNames, ages)) {
        std::string name =
            naturalShortName(hostNames[i]).value_or(hashedShortName(hostNames[i], 0));
        // Salt 0 was used up by the first candidate where there was no natural name, so both kinds
        // of name go on from salt 1.
        for (std::uint32_t salt = 1; taken.count(name) != 0; ++salt)
            name = hashedShortName(hostNames[i], salt);
        taken.insert(name);
        // Stored at the entry's own position and not in order of age, so the result lines up with
        // what assignShortNames returns.
        names[i] = name;
    }
    return names;
}

// Random directories of names that meet in every way, with ages that tie now and then: the short
// names are those of the rule; a name that arrives, younger than all, renames nobody; a name that
// goes renames none older than itself.
TEST(ShortName, NamesFollowTheRuleAndArrivalsRenameNobody) {
    // The pool mixes spellings that differ in case with names that are themselves aliases of
    // others: P~FKOBNT is that of "Program Files", and R~JY0FTF and R~UCCZQZ are the first salted
    // ones of README and readme. Chains of displaced names come up this way.
    std::vector<std::string> pool = {"readme",
                                     "README",
                                     "ReadMe",
                                     "readme.txt",
                                     "README.TXT",
                                     "Program Files",
                                     "P~FKOBNT",
                                     "p~fkobnt",
                                     "R~JY0FTF",
                                     "R~UCCZQZ",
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
    // One age in eight is unknown and one holds an inode alone. The small ranges, such as five
    // birth seconds and eleven inodes, make equal ages frequent, so the later tie-breaks get used.
    auto randomAge = [&](std::uint64_t inode) {
        switch (random() % 8) {
        case 0:
            return EntryAge{};
        case 1:
            return inodeOnly(inode % 7);
        default:
            return born(random() % 5, inode % 11, random() % 2);
        }
    };
    auto shortNamesOf = [](const std::vector<std::string>& names,
                           const std::vector<EntryAge>& ages) {
        std::vector<std::string_view> views(names.begin(), names.end());
        return assignShortNames(views, ages);
    };
    for (int directory = 0; directory < 3000; ++directory) {
        std::vector<std::string> names;
        std::vector<EntryAge> ages;
        // Each pool name is in with one chance in three and at most once, as two entries of a
        // directory cannot share a host name.
        for (const std::string& name : pool)
            if (random() % 3 == 0) {
                names.push_back(name);
                ages.push_back(randomAge(random()));
            }
        const std::vector<std::string> before = shortNamesOf(names, ages);
        ASSERT_EQ(before, referenceShortNames(names, ages)) << directory;

        // A name arrives, younger than every other: nobody is renamed.
        std::vector<std::string> more = names;
        std::vector<EntryAge> moreAges = ages;
        more.push_back(pool[random() % pool.size()]);
        const bool allBorn = std::all_of(ages.begin(), ages.end(), [](const EntryAge& age) {
            return age.known == EntryAge::Known::BirthTime;
        });
        // Among entries that all have birth times, second 1000 is later than the 0 to 4 drawn
        // above. Otherwise the arrival gets an unknown age, which can still tie with another
        // unknown one and win by its host name.
        moreAges.push_back(allBorn ? born(1000, 1000) : EntryAge{});
        // Arrivals already present under the same host name are skipped, and so are those that did
        // not come out youngest, since they may rightly rename others.
        if (std::find(names.begin(), names.end(), more.back()) == names.end() &&
            oldestFirst(more, moreAges).back() == names.size()) {
            std::vector<std::string> after = shortNamesOf(more, moreAges);
            // The arrival was added last, so dropping the last name leaves the earlier entries in
            // their old positions for the comparison.
            after.pop_back();
            ASSERT_EQ(after, before) << directory << " " << more.back();
        }

        // A name goes: no name older than it is renamed.
        if (names.empty()) continue;
        const std::size_t gone = random() % names.size();
        std::vector<std::string> fewer = names;
        std::vector<EntryAge> fewerAges = ages;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(gone));
        fewerAges.erase(fewerAges.begin() + static_cast<std::ptrdiff_t>(gone));
        const std::vector<std::string> after = shortNamesOf(fewer, fewerAges);
        // The walk goes from oldest to youngest and stops at the removed entry, because a younger
        // name may move into the name it freed.
        for (std::size_t i : oldestFirst(names, ages)) {
            if (i == gone) break;
            // Entries behind the removed one moved down by one. With gone = 2, entry 1 is still at
            // 1 and entry 5 is now at 4.
            ASSERT_EQ(after[i < gone ? i : i - 1], before[i]) << directory << " " << names[i];
        }
    }
}

} // namespace
} // namespace snt
