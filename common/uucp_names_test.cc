/*
 * Runs each name through both checks, so a row also shows where they differ: only the name with a
 * space gets two different answers.
 */
#include "common/uucp_names.h"

#include <gtest/gtest.h>

namespace {

TEST(UucpNamesTest, SystemNamesHoldNoSpaceNorAnythingOutsideTheSet) {
  const struct {
    const char* name;
    bool file_name;
    bool system_name;
  } cases[] = {
      {"gwnode", true, true},
      {"Hub-sys_2.net", true, true},
      {"D.hubsysB0017", true, true},
      {"two words", true, false},
      {"", false, false},
      {"gw;node", false, false},
      {"gw/node", false, false},
      {"gw\tnode", false, false},
      {"gw\x84node", false, false},
      {"gw*", false, false},
  };
  for (const auto& c : cases) {
    // Tells which row failed, as the rows share the same two expectations.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUucpName(c.name), c.file_name);
    EXPECT_EQ(IsUucpSystemName(c.name), c.system_name);
  }
}

}  // namespace
