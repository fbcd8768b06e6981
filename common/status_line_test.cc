#include "common/status_line.h"

#include <gtest/gtest.h>

#include "tests/host_env.h"

namespace {

TEST(TimeTextTest, UsesTheClock) {
  SetEnv("TWCLOCK", "09:05:03");
  EXPECT_EQ(TimeText(), "09:05:03");
  SetEnv("TWCLOCK", "23:59:00");
  EXPECT_EQ(TimeText(), "23:59:00");
  UnsetEnv("TWCLOCK");
  const ClockText now = TimeText();
  ASSERT_EQ(now.Size(), 8u);
  EXPECT_EQ(now[2], ':');
  EXPECT_EQ(now[5], ':');
}

TEST(TwoDigitsTest, PadsSingleDigitsOnly) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "00"},  {9, "09"},    {10, "10"},
               {59, "59"}, {100, "100"}, {65535, "65535"}};
  for (const auto& c : cases) EXPECT_EQ(TwoDigits(c.value), c.text);
}

}  // namespace
