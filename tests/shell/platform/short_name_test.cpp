#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// Tracker files keep these names for ever: the hash and the format must never change.
TEST(ShortName, HashAndAliasFormatArePinned) {
    EXPECT_EQ(shortNameHash("", 0), 0x811C9DC5u); // FNV-1a test vectors
    EXPECT_EQ(shortNameHash("a", 0), 0xE40C292Cu);
    const std::map<std::string, std::string> pinned = {
        {"Program Files", "PRO~D1E4"}, {".bashrc", "BAS~SMUW"},
        {"x.tar.gz", "XTA~YN7D.GZ"},   {"\xe6\x97\xa5.txt", "~5ANV.TXT"},
        {"My Documents", "MYD~03Q1"},  {"Some Long Name 17.text", "SOM~S5W1.TEX"},
    };
    for (const auto& [host, alias] : pinned) {
        EXPECT_EQ(hashedShortName(host, 0), alias) << host;
        EXPECT_TRUE(isValidShortName(alias)) << alias;
    }
    EXPECT_EQ(hashedShortName("README", 1), "REA~ZS30");
    EXPECT_EQ(hashedShortName("readme", 1), "REA~TSKS");
}

std::map<std::string, std::string> assigned(std::vector<std::string> hostNames) {
    std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
    std::vector<std::string> names = assignShortNames(views);
    std::map<std::string, std::string> byHost;
    for (std::size_t i = 0; i < hostNames.size(); ++i)
        byHost[hostNames[i]] = names[i];
    return byHost;
}

TEST(ShortName, SameNameInTwoCasesBothGetStableHashedNames) {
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
    std::vector<std::string> names = {"b",       "README", "Long File Name.doc", "readme", "a.txt",
                                      ".hidden", "Zeta"};
    std::map<std::string, std::string> first = assigned(names);
    std::sort(names.begin(), names.end());
    do {
        EXPECT_EQ(assigned(names), first);
    } while (std::next_permutation(names.begin(), names.end()));
}

TEST(ShortName, NaturalNameWinsOverAnAliasThatEqualsIt) {
    // "PRO~D1E4" is a valid 8.3 name of its own and the alias of "Program Files".
    std::map<std::string, std::string> names = assigned({"PRO~D1E4", "Program Files"});
    EXPECT_EQ(names["PRO~D1E4"], "PRO~D1E4");
    EXPECT_EQ(names["Program Files"], hashedShortName("Program Files", 1));
}

TEST(ShortName, ManySimilarNamesComeOutDistinct) {
    std::vector<std::string> hostNames;
    for (int i = 0; i < 20000; ++i)
        hostNames.push_back("Photo from holiday " + std::to_string(i) + ".jpeg");
    std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
    std::vector<std::string> names = assignShortNames(views);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const std::string& name : names)
        ASSERT_TRUE(isValidShortName(name)) << name;
}

} // namespace
} // namespace snt
