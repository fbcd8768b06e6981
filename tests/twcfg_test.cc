// twcfg, the TW.CFG writer and viewer, run as a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gateway_config.h"
#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace {

class TwcfgTest : public ::testing::Test {
 protected:
  ProgramResult Twcfg(const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = BinPath("twcfg");
    run.args = args;
    return RunProgram(run);
  }

  std::string File() const { return drive_.Host("TW.CFG"); }

  TempDrive drive_;
};

TEST_F(TwcfgTest, WritesTheFieldsAndShowsThem) {
  const ProgramResult written = Twcfg(
      {"write", File(), "--transport-spool", "C:\\FX\\SPOOL\\",
       "--gateway-spool", "C:\\GATE\\SPOOL\\", "--local", "gwnode", "--remote",
       "neighbr", "--swap-dir", "C:\\SWAP\\", "--use-ems", "1"});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "");

  GatewayConfig expected;
  SetConfigText(expected, kTransportSpoolDirField, "C:\\FX\\SPOOL\\");
  SetConfigText(expected, kGatewaySpoolDirField, "C:\\GATE\\SPOOL\\");
  SetConfigText(expected, kLocalSystemNameField, "gwnode");
  SetConfigText(expected, kRemoteSystemNameField, "neighbr");
  SetConfigText(expected, kSwapDirField, "C:\\SWAP\\");
  SetUseEmsSwap(expected, true);
  EXPECT_EQ(drive_.ReadFile("TW.CFG"),
            std::string(reinterpret_cast<const char*>(expected.record),
                        kConfigRecordSize));

  const ProgramResult shown = Twcfg({"show", File()});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out,
            "transport-spool: C:\\FX\\SPOOL\\\n"
            "gateway-spool: C:\\GATE\\SPOOL\\\n"
            "local: gwnode\n"
            "remote: neighbr\n"
            "swap-dir: C:\\SWAP\\\n"
            "use-ems: 1\n");
}

TEST_F(TwcfgTest, FieldsNotGivenStayEmptyAndLoadConfigTakesTheFile) {
  ASSERT_EQ(Twcfg({"write", File(), "--remote", "uunet"}).exit_code, 0);
  EXPECT_EQ(drive_.ReadFile("TW.CFG").size(), kConfigRecordSize);
  GatewayConfig config;
  ASSERT_EQ(LoadConfig("C:\\", config), 0);
  EXPECT_EQ(RemoteSystemName(config), "uunet");
  EXPECT_EQ(TransportSpoolDir(config), "");
  EXPECT_FALSE(UseEmsSwap(config));
  EXPECT_EQ(Twcfg({"show", File()}).out,
            "transport-spool:\ngateway-spool:\nlocal:\nremote: uunet\n"
            "swap-dir:\nuse-ems: 0\n");
}

TEST_F(TwcfgTest, RefusesAValueLongerThanItsField) {
  const struct {
    const char* option;
    std::size_t most;
  } cases[] = {{"--transport-spool", 79},
               {"--gateway-spool", 255},
               {"--local", 161},
               {"--remote", 255},
               {"--swap-dir", 79}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const ProgramResult fits =
        Twcfg({"write", File(), c.option, std::string(c.most, 'a')});
    EXPECT_EQ(fits.exit_code, 0) << fits.err;
    const ProgramResult refused =
        Twcfg({"write", drive_.Host("LONG.CFG"), c.option,
               std::string(c.most + 1, 'a')});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find(std::string(c.option) + " holds at most " +
                               std::to_string(c.most)),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(drive_.Exists("LONG.CFG"));
  }
}

TEST_F(TwcfgTest, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"write"},
      {"write", File(), "--colour", "red"},
      {"write", File(), "--local"},
      {"write", File(), "--use-ems", "2"},
      {"write", File(), "stray"},
      {"show"},
  };
  for (const auto& args : cases) {
    const ProgramResult result = Twcfg(args);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_NE(result.err.find("twcfg: "), std::string::npos);
  }
  EXPECT_FALSE(drive_.Exists("TW.CFG"));
}

TEST_F(TwcfgTest, ShowRefusesAFileOfTheWrongSize) {
  drive_.WriteFile("TW.CFG", std::string(6319, '\0'));
  const ProgramResult result = Twcfg({"show", File()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("6319 bytes"), std::string::npos) << result.err;

  const ProgramResult missing = Twcfg({"show", drive_.Host("NONE.CFG")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("NONE.CFG"), std::string::npos);
}

TEST_F(TwcfgTest, Help) {
  const ProgramResult result = Twcfg({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("twcfg write FILE"), std::string::npos);
  EXPECT_NE(result.out.find("twcfg show FILE"), std::string::npos);
}

}  // namespace
