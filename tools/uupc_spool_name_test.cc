#include "tools/uupc_spool_name.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/dos_pattern.h"

namespace {

struct Case {
  std::string_view name;
  std::string_view path;  // empty: no answer
  std::string_view local = "gwnode";
  std::string_view remote = "hubsys";
};

// The answers were worked out by hand from UUPC's rule, not by running this
// code: e.g. D.hubsysB0017 drops "D." and the remote's 6 characters, starts
// at 8 * 6 = 48, and packs B0017 as ((((48*88 + 31)*88 + 13)*88 + 13)*88
// + 14)*88 + 20, which is 3y-f!c7 in base 52.
const Case kCases[] = {
    // Checked against UUPC itself.
    {"D.hubsysB0017", "hubsys/D/3y-f!c7"},
    {"C.gwnodeA001234", "hubsys/C/&v(o6l}y.o"},
    // No kind folder without a capital letter and a dot.
    {"hubsysB0017", "hubsys/3y-f!c7"},
    {"d.Q", "hubsys/%hed"},
    {"D.Q", "hubsys/D/x"},
    // No system name matches: the number starts at 0.
    {"D.Q12", "hubsys/D/$f1a"},
    // Matches are case-sensitive.
    {"D.Hub", "hubsys/D/$&l)"},
    // A partial match counts: 3 of the remote, or 2 of the local.
    {"D.hub", "hubsys/D/b"},
    {"D.hubZ", "hubsys/D/sm"},
    {"D.gwZ", "hubsys/D/&a"},
    // A tie goes to the remote, whose weight is 8; a longer local match wins.
    {"D.hubZ", "hubsys/D/sm", "hubnet"},
    {"D.hubnZ", "hubsys/D/)u", "hubnet"},
    // Only 8 characters of a system name count, in the match and the folder.
    {"D.abcdefghij", "abcdefgh/D/%ghy", "gwnode", "abcdefghij"},
    // Nothing left after the match: the number is where it started.
    {"D.hubsys", "hubsys/D/z"},
    {"C.gwnode", "hubsys/C/("},
    {"D.", "hubsys/D/!"},
    // The lowest and highest bytes that pack.
    {"D.#z", "hubsys/D/#m"},
    // 8 digits fit; 10 to 13 keep the first 8 and up to the last 3 others.
    {"D.hubsysB00123", "hubsys/D/_uta^tlz"},
    {"D.uunetB01", "hubsys/D/#2_%a~n$.6d"},
    {"D.hubsysB0012345", "hubsys/D/#1fw4rvl.s_`"},
    {"D.hubsysB00123456", "hubsys/D/$#vvi8)h.&4i"},
    {"D.HUBSYSB0017", "hubsys/D/$m1n^#6p.o{j"},
    // 47 digits, far past 64 bits.
    {"D.hubsysB0017B0017B0017B0017B0017B0017B0017B0017",
     "hubsys/D/%@2f2-on.%tv"},
    // Names UUPC cannot place.
    {"D.hubsys B0017", ""},
    {"D.hub/sys", ""},
    {"D.hub!", ""},
    {"D.hub\"", ""},
    {"D.hub{", ""},
    {"D.hub~", ""},
    {"D.hub\x80", ""},
    {"", ""},
    {"D.hubsysB0017", "", "gwnode", ""},
};

TEST(UupcSpoolNameTest, PlacesNamesAsUupcDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.name << " " << c.local << " " << c.remote);
    std::string path = "unchanged";
    const bool answered = UupcSpoolName(c.local, c.remote, c.name, &path);
    if (c.path.empty()) {
      EXPECT_FALSE(answered);
      EXPECT_EQ(path, "unchanged");
      continue;
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(path, c.path);
    // The platform layer shows UUPC's files only under 8.3 names.
    EXPECT_TRUE(dos::IsShortName(path.substr(path.rfind('/') + 1))) << path;
  }
}

}  // namespace
