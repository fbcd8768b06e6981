#include "uupc/uupc_outbound_pass.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct NameCase {
  std::string_view found;
  std::string_view uucp;  // empty: no job file
  std::string_view local = "gwnode";
};

const NameCase kNameCases[] = {
    {"1A001234.CMD", "C.gwnodeA001234"},
    {"0b000042.DAT", "D.gwnodeb000042"},
    {"1N000107.XQT", "D.gwnodeN00010r"},
    {"1x.cmd", "C.gwnodeX"},
    {"README.TXT", ""},
    // The three kinds of one job.
    {"1A001234.DAT", "D.gwnodeA001234"},
    {"1A001234.XQT", "D.gwnodeA00123r"},
    // Names in any case are job files; the whole name is lower-cased, and
    // only after a leading "1" does the second character become a capital.
    {"abc.dat", "D.gwnodebc"},
    {"aBc.Xqt", "D.gwnodebr"},
    {"1abc.dat", "D.gwnodeAbc"},
    // Only a letter changes case after the "1".
    {"12ab.DAT", "D.gwnode2ab"},
    {"1$ab.DAT", "D.gwnode$ab"},
    // Names too short to keep anything after the first character.
    {"1.CMD", "C.gwnode"},
    {"X.XQT", "D.gwnode"},
    {"XY.XQT", "D.gwnoder"},
    // Other extensions, two-letter ones and none at all are no job files.
    {"1A001234.DA", ""},
    {"1A001234.CM", ""},
    {"1A001234.XQ", ""},
    {"1A001234.D", ""},
    {"1A001234", ""},
    {"CMD", ""},
    {"1A001234.TXT", ""},
    // Seven characters of the local name go in, lower-cased, as stored.
    {"1A001234.CMD", "C.gatewayA001234", "gatewaynode"},
    {"1A001234.CMD", "C.gw.nodeA001234", "GW.Node"},
    {"1A001234.CMD", "C.A001234", ""},
};

TEST(UucpNameTest, FollowsTheGatewaysNamingOfJobFiles) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string(c.found) + " " + std::string(c.local));
    WorkText name("unchanged");
    const bool job = UucpName(c.found, c.local, name);
    if (c.uucp.empty()) {
      EXPECT_FALSE(job);
      EXPECT_EQ(name.View(), "unchanged");
    } else {
      EXPECT_TRUE(job);
      EXPECT_EQ(name.View(), c.uucp);
    }
  }
}

}  // namespace
