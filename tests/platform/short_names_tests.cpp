// The 8.3 names of a directory's entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc/short_names.h"

namespace {

using Names = std::vector<std::string>;

// Each name stands in quotes, so an empty name or a blank inside one can be seen in a failure
// message.
std::string Show(const Names& names) {
    std::string text;
    for (const auto& name : names) text += "\"" + name + "\" ";
    return text;
}

// The two lists must have the same length, since the whole result is compared with dos: a name too
// many or too few fails the row as well as a wrong one.
struct Case {
    const char* what;
    Names host;
    Names dos;  // at the same index as host
};

// Two tests walk this table, one of them backwards, so a row may only expect what holds in either
// order. In the row of twins, byte order puts capitals before small letters: DEMO.FLI, Demo.fli,
// demo.fli. The first keeps its name and the others get ~1 and ~2 in that order, wherever they
// stand in the list.
const Case kCases[] = {
    {"a name that fits keeps it", {"DEMO.FLI", "README", "A.B"}, {"DEMO.FLI", "README", "A.B"}},
    {"small letters are raised", {"demo.fli", "Clip01.Fli"}, {"DEMO.FLI", "CLIP01.FLI"}},
    {"case-only twins: the first in byte order keeps the name",
     {"demo.fli", "DEMO.FLI", "Demo.fli"},
     {"DEMO~2.FLI", "DEMO.FLI", "DEMO~1.FLI"}},
    {"a long base", {"animation.fli"}, {"ANIMAT~1.FLI"}},
    {"a long extension", {"movie.flic"}, {"MOVIE~1.FLI"}},
    {"several points: the last one starts the extension", {"my.demo.v2.fli"}, {"MYDEMO~1.FLI"}},
    {"a point at the end", {"abc."}, {"ABC~1"}},
    {"blanks are dropped", {"big cat.fli", "a b"}, {"BIGCAT~1.FLI", "AB~1"}},
    {"characters DOS forbids become _", {"a+b=c.fli", "x[1];y.f,l"}, {"A_B_C~1.FLI", "X_1__Y~1.F_L"}},
    {"a backslash is a character of the host name", {"dir\\x.fli", "a\\b"}, {"DIR_X~1.FLI", "A_B~1"}},
    {"names in UTF-8: one _ a character",
     {"caf\xC3\xA9.fli", "\xE6\x97\xA5\xE6\x9C\xAC.fli", "\xF0\x9F\x8E\xAC"},
     {"CAF_~1.FLI", "__~1.FLI", "_~1"}},
    {"a byte that is no UTF-8 still counts once",
     {"na\xEFve.fli", "\2435.fli"},  // Latin-1 bytes: \243 is a pound sign
     {"NA_VE~1.FLI", "_5~1.FLI"}},
    {"aliases count up on a shared stem",
     {"longname1.fli", "longname2.fli", "longname3.fli"},
     {"LONGNA~1.FLI", "LONGNA~2.FLI", "LONGNA~3.FLI"}},
    {"a real name that looks like an alias keeps it",
     {"longname1.fli", "LONGNA~1.FLI", "longname2.fli"},
     {"LONGNA~2.FLI", "LONGNA~1.FLI", "LONGNA~3.FLI"}},
    {"different extensions do not collide", {"longnames.fli", "longnames.txt"}, {"LONGNA~1.FLI", "LONGNA~1.TXT"}},
    {"dot-files are named after every visible name",
     {".abcdefghij", "abcdefghijk", ".hidden.fli", "hidden.fli"},
     {"ABCDEF~2", "ABCDEF~1", "HIDDEN~1.FLI", "HIDDEN.FLI"}},
    {"an empty base", {" .fli"}, {"~1.FLI"}},
};

TEST(ShortNames, TableOfCases) {
    for (const Case& c : kCases) {
        EXPECT_EQ(platform::ShortNames(c.host), c.dos) << c.what << ": got " << Show(platform::ShortNames(c.host));
    }
}

TEST(ShortNames, TheOrderOfTheInputDoesNotMatter) {
    for (const Case& c : kCases) {
        Names host = c.host;
        Names dos = c.dos;
        std::reverse(host.begin(), host.end());
        std::reverse(dos.begin(), dos.end());
        EXPECT_EQ(platform::ShortNames(host), dos) << c.what;
    }
}

TEST(ShortNames, TenAndMoreAliasesShortenTheBase) {
    Names host;
    // Counting from 100 gives each number three digits, so byte order is number order and dos[i]
    // has to carry alias i + 1.
    for (int i = 0; i < 100; ++i) host.push_back("longname" + std::to_string(100 + i) + ".fli");
    const Names dos = platform::ShortNames(host);
    EXPECT_EQ(dos[0], "LONGNA~1.FLI");
    EXPECT_EQ(dos[8], "LONGNA~9.FLI");
    // Base and tail share eight characters: LONGN and ~10 make 5 + 3, LONG and ~100 below make 4 +
    // 4.
    EXPECT_EQ(dos[9], "LONGN~10.FLI");
    EXPECT_EQ(dos[99], "LONG~100.FLI");
    // Every name distinct and no longer than 8.3.
    Names sorted = dos;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal names would be neighbours, so finding no equal pair means there are no
    // duplicates.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const auto& name : dos) EXPECT_LE(name.size(), platform::ShortNameLength) << name;
}

TEST(ShortNames, AStopGivesUpTheNamingOfABigFolder) {
    Names host;
    // The blank keeps every one of these names from fitting as it is, so all 20,000 need an alias.
    for (int i = 0; i < 20000; ++i) host.push_back("take " + std::to_string(i) + ".fli");
    int asked = 0;
    // The stop says no at the first asking and yes at the second. A count of exactly 2 then shows
    // both that a long list asks again and that nothing is asked after a yes.
    const Names dos = platform::ShortNames(host, [&] { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    // The size is settled first, because all_of is also true of an empty list. A stopped run gives
    // one empty name for each host name, not a shorter list.
    ASSERT_EQ(dos.size(), host.size());
    EXPECT_TRUE(std::all_of(dos.begin(), dos.end(), [](const std::string& name) { return name.empty(); }));
    // Not stopped, the same names as without a stop.
    EXPECT_EQ(platform::ShortNames(host, [] { return false; }), platform::ShortNames(host));
}

TEST(ShortNames, FitsShortName) {
    struct Fit {
        const char* name;
        bool fits;
    };
    // Small letters fit, as raising them is no alias. The limits are eight characters before the
    // point and three behind it, with at most one point and something on both sides of it.
    const Fit fits[] = {{"DEMO.FLI", true},     {"demo.fli", true}, {"ABCDEFGH.IJK", true}, {"A", true},
                        {"ABCDEFGHI", false},   {"A.BCDE", false},  {"A.B.C", false},       {".PROFILE", false},
                        {"A.", false},          {"A B", false},     {"A+B", false},         {"", false},
                        {"caf\xC3\xA9", false}, {"~$!#%&'(", true}, {"..", false}};
    for (const Fit& f : fits) EXPECT_EQ(platform::FitsShortName(f.name), f.fits) << f.name;
}

}  // namespace
