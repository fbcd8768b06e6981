#include "common/run_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RunFrameTest, TheFirstWordSelectsThePasses) {
  // The word is upper-cased and then compared whole, without trimming, so a longer word, a shorter
  // one or a leading space falls back to both passes.
  const struct {
    const char* word;
    RunMode mode;
  } cases[] = {
      {"toss", kInboundOnly},  {"Toss", kInboundOnly},  {"TOSS", kInboundOnly},
      {"scan", kOutboundOnly}, {"SCAN", kOutboundOnly}, {"TOSSX", kBothPasses},
      {"SCAN2", kBothPasses},  {"", kBothPasses},       {" TOSS", kBothPasses},
      {"TOS", kBothPasses},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRunMode(c.word), c.mode) << "'" << c.word << "'";
  }
}

TEST(RunFrameTest, EachModeRunsItsPasses) {
  EXPECT_TRUE(RunsInbound(kBothPasses));
  EXPECT_TRUE(RunsOutbound(kBothPasses));
  EXPECT_TRUE(RunsInbound(kInboundOnly));
  EXPECT_FALSE(RunsOutbound(kInboundOnly));
  EXPECT_FALSE(RunsInbound(kOutboundOnly));
  EXPECT_TRUE(RunsOutbound(kOutboundOnly));
  // A mode a converter settles on beyond the three runs neither pass.
  EXPECT_FALSE(RunsInbound(RunMode{255}));
  EXPECT_FALSE(RunsOutbound(RunMode{255}));
}

TEST(RunFrameTest, SystemDirNameIsSevenCharactersMadeAFileName) {
  // The cut to 7 comes before the filter: "a*b c/de" becomes "a*b c/d" and then "abcd", so the "e"
  // does not move up into the freed room. With at most 7 characters left, no dot is ever put in.
  const struct {
    const char* system;
    const char* dir;
  } cases[] = {
      {"uunet.ab", "uuneta"},        {"neighbr", "neighbr"},
      {"gwnode", "gwnode"},          {"a*b c/de", "abcd"},
      {"longsystemname", "longsys"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemDirName(c.system), c.dir);
}

struct DirCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters and
  // digits.
  const char* name;
  std::string transport_root;
  std::string gateway_root;
  std::string local;
  std::string remote;
  std::string gateway_inbound;
  std::string gateway_outbound;
  std::string transport_inbound;
  std::string transport_system;
};

// GoogleTest finds this overload through the type's namespace and shows a failing case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class WorkingDirsTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(WorkingDirsTest, Built) {
  const DirCase& c = GetParam();
  RunValues run;
  GatewayConfig record;
  SetConfigText(record, kTransportSpoolDirField, c.transport_root);
  SetConfigText(record, kGatewaySpoolDirField, c.gateway_root);
  SetConfigText(record, kLocalSystemNameField, c.local);
  SetConfigText(record, kRemoteSystemNameField, c.remote);
  run.config = DecodeConfig(record);
  BuildWorkingDirs(run);
  EXPECT_EQ(run.gateway_inbound_dir, c.gateway_inbound);
  EXPECT_EQ(run.gateway_outbound_dir, c.gateway_outbound);
  EXPECT_EQ(run.transport_inbound_dir, c.transport_inbound);
  EXPECT_EQ(run.transport_system_dir, c.transport_system);
}

const std::string k75 = "C:\\" + std::string(71, 'P') + "\\";  // 75 chars
const std::string k70 = "C:\\" + std::string(66, 'Q') + "\\";  // 70 chars

// The outbound directory takes the local name and the other three the remote one. Root, name and
// backslash are joined as they stand and then upper-cased: "C:\GATE" with "uunet" gives
// "C:\GATEUUNET\", as no separator is added between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingDirsTest,
    ::testing::Values(
        DirCase{"DotDroppedAndUpperCased", "C:\\FX\\SPOOL\\",
                "C:\\GATE\\SPOOL\\", "gwnode", "uunet.ab",
                "C:\\GATE\\SPOOL\\UUNETA\\", "C:\\GATE\\SPOOL\\GWNODE\\",
                "C:\\FX\\SPOOL\\UUNETA\\X\\", "C:\\FX\\SPOOL\\UUNETA\\"},
        DirCase{"LowerCaseRoot", "c:\\uupc\\spool\\", "c:\\gate\\", "host",
                "uunet", "C:\\GATE\\UUNET\\", "C:\\GATE\\HOST\\",
                "C:\\UUPC\\SPOOL\\UUNET\\X\\", "C:\\UUPC\\SPOOL\\UUNET\\"},
        DirCase{"RootWithoutBackslash", "C:\\FX", "C:\\GATE", "host", "uunet",
                "C:\\GATEUUNET\\", "C:\\GATEHOST\\", "C:\\FXUUNET\\X\\",
                "C:\\FXUUNET\\"},
        // 75 + "NEIGHBR\" is cut to 79, and "X\" no longer fits.
        DirCase{"CutAt79", k75, k75, "gwnode", "neighbr", k75 + "NEIG",
                k75 + "GWNO", k75 + "NEIG", k75 + "NEIG"},
        // 70 + "NEIGHBR\" is 78: of "X\" only the "X" fits.
        DirCase{"XCutAt79", k70, k70, "gwnode", "neighbr", k70 + "NEIGHBR\\",
                k70 + "GWNODE\\", k70 + "NEIGHBR\\X", k70 + "NEIGHBR\\"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
