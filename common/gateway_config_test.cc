#include "common/gateway_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// The length is passed because the record holds zero bytes, at which a plain C string would end.
std::string Record(const GatewayConfig& config) {
  return std::string(reinterpret_cast<const char*>(config.record),
                     kConfigRecordSize);
}

GatewayConfig SampleConfig() {
  GatewayConfig config;
  SetConfigText(config, kTransportSpoolDirField, "C:\\FX\\SPOOL\\");
  SetConfigText(config, kGatewaySpoolDirField, "C:\\GATE\\SPOOL\\");
  SetConfigText(config, kLocalSystemNameField, "gwnode");
  SetConfigText(config, kRemoteSystemNameField, "neighbr");
  SetConfigText(config, kSwapDirField, "C:\\SWAP\\");
  SetUseEmsSwap(config, true);
  return config;
}

class GatewayConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvValue("TW", &saved_tw_);
    UnsetEnv("TW");
    drive_.MakeDir("WORK");
    drive_.MakeDir("GATE");
    drive_.MakeDir("BIN");
    drive_.ChangeDir("WORK");
  }
  void TearDown() override {
    if (saved_tw_.empty()) {
      UnsetEnv("TW");
    } else {
      SetEnv("TW", saved_tw_);
    }
  }

  void WriteConfig(const std::string& relative) {
    drive_.WriteFile(relative, Record(SampleConfig()));
  }

  TempDrive drive_;
  std::string saved_tw_;
};

TEST_F(GatewayConfigTest, FieldsReadAsWritten) {
  const GatewayConfig config = SampleConfig();
  EXPECT_EQ(TransportSpoolDir(config), "C:\\FX\\SPOOL\\");
  EXPECT_EQ(GatewaySpoolDir(config), "C:\\GATE\\SPOOL\\");
  EXPECT_EQ(LocalSystemName(config), "gwnode");
  EXPECT_EQ(RemoteSystemName(config), "neighbr");
  EXPECT_EQ(SwapDir(config), "C:\\SWAP\\");
  EXPECT_TRUE(UseEmsSwap(config));
  EXPECT_EQ(config.record[kTransportSpoolDirField.offset], 12);
}

TEST_F(GatewayConfigTest, DecodedOnceIntoEveryFieldTheConvertersUse) {
  const ConfigValues values = DecodeConfig(SampleConfig());
  EXPECT_EQ(values.transport_spool_dir, "C:\\FX\\SPOOL\\");
  EXPECT_EQ(values.gateway_spool_dir, "C:\\GATE\\SPOOL\\");
  EXPECT_EQ(values.local_system_name, "gwnode");
  EXPECT_EQ(values.remote_system_name, "neighbr");
  EXPECT_EQ(values.swap_dir, "C:\\SWAP\\");
  EXPECT_TRUE(values.use_ems_swap);
  EXPECT_FALSE(DecodeConfig(GatewayConfig()).use_ems_swap);
  EXPECT_EQ(DecodeConfig(GatewayConfig()).remote_system_name, "");
}

TEST_F(GatewayConfigTest, OnlyTheLengthBytesCharactersCount) {
  GatewayConfig config;
  // Filling the record with letters leaves no zero byte to end a text, so only the length byte can
  // limit what is read.
  std::memset(config.record, 'z', kConfigRecordSize);
  config.record[kRemoteSystemNameField.offset] = 0;
  config.record[kLocalSystemNameField.offset] = 3;
  config.record[kUseEmsSwapOffset] = 0;
  EXPECT_EQ(RemoteSystemName(config), "");
  EXPECT_EQ(LocalSystemName(config), "zzz");
  EXPECT_FALSE(UseEmsSwap(config));
  // A length beyond the field keeps only what the field holds.
  config.record[kTransportSpoolDirField.offset] = 200;
  config.record[kLocalSystemNameField.offset] = 255;
  EXPECT_EQ(TransportSpoolDir(config).Size(), 79u);
  EXPECT_EQ(LocalSystemName(config).Size(), 161u);
}

TEST_F(GatewayConfigTest, SetConfigTextCutsToTheCapacity) {
  GatewayConfig config;
  SetConfigText(config, kSwapDirField, std::string(90, 'd'));
  EXPECT_EQ(config.record[kSwapDirField.offset], 79);
  // The first byte after the field's 79 characters, at 3780 + 80 = 3860, is the expanded memory
  // switch. An uncut value of 90 characters would overwrite it.
  EXPECT_EQ(config.record[kSwapDirField.offset + 80], 0);
  EXPECT_EQ(SwapDir(config), std::string(79, 'd'));
}

struct FindCase {
  const char* name;
  const char* tw;     // nullptr: not set
  const char* files;  // where TW.CFG lies: "cwd", "gate", "both", ""
  const char* own_path;
  bool search;
  const char* expected;
};

// GoogleTest finds this by its parameter type and prints the case's name in failures instead of
// the raw bytes of the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindConfigDirTest : public GatewayConfigTest,
                          public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindConfigDirTest, Precedence) {
  const FindCase& c = GetParam();
  const std::string files = c.files;
  if (files == "cwd" || files == "both") WriteConfig("WORK/TW.CFG");
  if (files == "gate" || files == "both") WriteConfig("GATE/TW.CFG");
  if (c.tw != nullptr) SetEnv("TW", c.tw);
  EXPECT_EQ(FindConfigDir(c.own_path, c.search), c.expected);
}

// OwnDirectoryUntested expects BIN although the file lies in GATE, since the last choice is not
// checked. NoSearchTakesTw ignores a file in the current directory. The names must be letters and
// digits only, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindConfigDirTest,
    ::testing::Values(FindCase{"CurrentDirectoryFirst", "C:\\GATE", "both",
                               "C:\\BIN\\TW2FX", true, "C:\\WORK\\"},
                      FindCase{"TwWithoutBackslash", "C:\\GATE", "gate",
                               "C:\\BIN\\TW2FX", true, "C:\\GATE\\"},
                      FindCase{"TwWithBackslash", "C:\\GATE\\", "gate",
                               "C:\\BIN\\TW2FX", true, "C:\\GATE\\"},
                      FindCase{"TwNamesAnEmptyDirectory", "C:\\GATE", "",
                               "C:\\BIN\\TW2FX", true, "C:\\BIN\\"},
                      FindCase{"OwnDirectoryUntested", nullptr, "gate",
                               "C:\\BIN\\TW2FX", true, "C:\\BIN\\"},
                      FindCase{"OwnPathWithoutDirectory", nullptr, "", "TW2FX",
                               true, "C:\\WORK\\"},
                      FindCase{"NoSearchTakesTw", "C:\\GATE", "cwd",
                               "C:\\BIN\\TW2FX", false, "C:\\GATE\\"},
                      FindCase{"NoSearchWithoutTw", nullptr, "gate",
                               "C:\\BIN\\TW2FX", false, "C:\\WORK\\"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(GatewayConfigTest, ADirectoryNamedTwCfgIsNoConfigFile) {
  drive_.MakeDir("WORK/TW.CFG");
  WriteConfig("GATE/TW.CFG");
  SetEnv("TW", "C:\\GATE");
  EXPECT_EQ(FindConfigDir("C:\\BIN\\TW2FX", true), "C:\\GATE\\");
}

// The root already ends in a backslash, so a second one must not be added. TW is unset and the
// program path has no folder, which leaves the current directory.
TEST_F(GatewayConfigTest, TheDriveRootComesWithOneBackslash) {
  drive_.ChangeDir("");
  EXPECT_EQ(FindConfigDir("TW2FX", true), "C:\\");
}

TEST_F(GatewayConfigTest, LoadsAWholeRecord) {
  WriteConfig("GATE/TW.CFG");
  GatewayConfig config;
  EXPECT_EQ(LoadConfig("C:\\GATE\\", config), 0);
  EXPECT_EQ(Record(config), Record(SampleConfig()));
}

// One byte short, one byte over and empty: each must be refused, including the longer file whose
// first 6320 bytes would make a whole record.
TEST_F(GatewayConfigTest, AFileOfTheWrongSizeIsNeverRead) {
  for (const std::size_t size :
       {kConfigRecordSize - 1, kConfigRecordSize + 1, std::size_t{0}}) {
    std::string bytes = Record(SampleConfig());
    bytes.resize(size, 'x');
    drive_.WriteFile("GATE/TW.CFG", bytes);
    GatewayConfig config;
    // A marker that shows the caller's record is left alone when loading fails.
    config.record[0] = 0x55;
    EXPECT_EQ(LoadConfig("C:\\GATE\\", config), kConfigUnusable) << size;
    EXPECT_EQ(config.record[0], 0x55) << size;
    EXPECT_EQ(TransportSpoolDir(config), "") << size;
  }
}

// A missing file, folder and drive all give the same status.
TEST_F(GatewayConfigTest, AMissingFileIsUnusable) {
  GatewayConfig config;
  EXPECT_EQ(LoadConfig("C:\\GATE\\", config), kConfigUnusable);
  EXPECT_EQ(LoadConfig("C:\\NOWHERE\\", config), kConfigUnusable);
  EXPECT_EQ(LoadConfig("Q:\\", config), kConfigUnusable);
}

TEST_F(GatewayConfigTest, AReadOnlyFileCannotBeOpenedForReadAndWrite) {
  WriteConfig("GATE/TW.CFG");
  ASSERT_EQ(dos::SetAttributes("C:\\GATE\\TW.CFG", dos::kReadOnly), 0);
  GatewayConfig config;
  EXPECT_EQ(LoadConfig("C:\\GATE\\", config), kConfigUnusable);
  EXPECT_EQ(TransportSpoolDir(config), "");
}

TEST_F(GatewayConfigTest, TheNameIsFoundWithoutRegardToCase) {
  // The host file is in lower case while the loader asks for TW.CFG, and the folder is given in
  // the other case too.
  drive_.WriteFile("GATE/tw.cfg", Record(SampleConfig()));
  GatewayConfig config;
  EXPECT_EQ(LoadConfig("c:\\gate\\", config), 0);
  EXPECT_EQ(RemoteSystemName(config), "neighbr");
}

}  // namespace
