#include "platform/layer_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// A null value removes the variable, which lets a table tell unset from empty.
void Set(const char* name, const char* value) {
  if (value == nullptr) {
    UnsetEnv(name);
  } else {
    SetEnv(name, value);
  }
}

// No accepted text gives this number, since the parser takes no minus sign.
constexpr int64_t kUnset = -1;

int64_t Or(std::optional<int64_t> value) { return value.value_or(kUnset); }

struct CountCase {
  const char* value;
  int64_t pages;  // what EmsPagesSetting gives
  int64_t bytes;  // what FreeSpaceSetting gives
};

TEST(LayerSettingsTest, NumbersArePlainDecimals) {
  // The columns part at 2049, too many pages but a valid byte count. Eighteen nines are the
  // longest number taken; nineteen fail on length alone.
  const CountCase cases[] = {
      {nullptr, kUnset, kUnset},
      {"", kUnset, kUnset},
      {"0", 0, 0},
      {"12", 12, 12},
      {"2048", 2048, 2048},
      {"2049", kUnset, 2049},
      {"-3", kUnset, kUnset},
      {"+3", kUnset, kUnset},
      {" 12", kUnset, kUnset},
      {"12x", kUnset, kUnset},
      {"999999999999999999", kUnset, 999999999999999999},
      {"9999999999999999999", kUnset, kUnset},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Set("TWEMS_PAGES", c.value);
    Set("TWDISKFREE", c.value);
    Set("TWEMS_FAIL_MAP", c.value);
    EXPECT_EQ(Or(dos::EmsPagesSetting()), c.pages);
    EXPECT_EQ(Or(dos::FreeSpaceSetting()), c.bytes);
    // Shares the byte column because neither setting has an upper limit beyond the 18 digits.
    EXPECT_EQ(Or(dos::EmsFailMapSetting()), c.bytes);
  }
}

TEST(LayerSettingsTest, LockWaitIsWholeSecondsUpToADay) {
  const struct {
    const char* value;
    int64_t ms;
  } cases[] = {
      {nullptr, kUnset}, {"", kUnset},         {"0", 0},
      {"10", 10000},     {"86400", 86400000},  {"86401", kUnset},
      {"1.5", kUnset},   {"-1", kUnset},       {"999999999999", kUnset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Set("TWLOCK_WAIT", c.value);
    const std::optional<int> ms = dos::LockWaitSetting();
    EXPECT_EQ(ms ? *ms : kUnset, c.ms);
  }
}

TEST(LayerSettingsTest, NoFrameOnlyForOne) {
  // The comparison is of the exact text, so a leading space or a second digit is enough to fail.
  for (const char* value : {"0", "yes", "", " 1", "11"}) {
    Set("TWEMS_NO_FRAME", value);
    EXPECT_FALSE(dos::EmsNoFrameSetting()) << value;
  }
  Set("TWEMS_NO_FRAME", "1");
  EXPECT_TRUE(dos::EmsNoFrameSetting());
}

TEST(LayerSettingsTest, AChildLimitOutsideOneSecondToADayIsTheDefault) {
  const struct {
    const char* value;
    int seconds;
  } cases[] = {
      {nullptr, 120}, {"", 120},     {"0", 120},        {"1", 1},
      {"30", 30},     {"86400", 86400}, {"86401", 120}, {"2m", 120},
      {"-5", 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Set("TWCHILD_LIMIT", c.value);
    EXPECT_EQ(dos::ChildLimitSetting(), c.seconds);
  }
  Set("TWCHILD_LIMIT", nullptr);
}

TEST(LayerSettingsTest, ASettleTimeOutsideNoneToADayIsTheDefault) {
  const struct {
    const char* value;
    int seconds;
  } cases[] = {
      {nullptr, 5}, {"", 5},         {"0", 0},       {"1", 1},
      {"60", 60},   {"86400", 86400}, {"86401", 5}, {"5s", 5},
      {"-1", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Set("TWSETTLE_SECONDS", c.value);
    EXPECT_EQ(dos::SettleSetting(), c.seconds);
  }
  Set("TWSETTLE_SECONDS", nullptr);
}

TEST(LayerSettingsTest, DiskFreeStandsInForEveryExistingDrive) {
  TempDrive c('C');
  TempDrive d('D');
  c.ChangeDir("");
  // Drive Q has to be missing for the -1 below, even if the starting environment names it.
  Set("TWDRIVE_Q", nullptr);
  Set("TWDISKFREE", "123456");
  // DOS numbers drives from A = 1, with 0 for the current one, so 3 is C and 4 is D.
  EXPECT_EQ(dos::DiskFreeBytes(0), 123456);
  EXPECT_EQ(dos::DiskFreeBytes(3), 123456);
  EXPECT_EQ(dos::DiskFreeBytes(4), 123456);
  // 'Q' - 'A' + 1 is 17; the setting does not make a missing drive exist.
  EXPECT_EQ(dos::DiskFreeBytes('Q' - 'A' + 1), -1);
  Set("TWDISKFREE", nullptr);
  EXPECT_GT(dos::DiskFreeBytes(3), 0);
}

}  // namespace
