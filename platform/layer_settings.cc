#include "platform/layer_settings.h"

#include <cstdlib>
#include <string_view>

namespace dos {
namespace {

// The view points into the environment's own storage, so it must be used up before the variable is
// next changed.
std::string_view Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// A whole number of at most 18 digits, nothing else around it.
std::optional<int64_t> Count(std::string_view text) {
  // Eighteen digits stay below 10^18, which int64_t holds, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "HH:MM:SS" with each value in its range.
std::optional<TimeOfDay> ParseClock(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int values[3] = {};
  for (int i = 0; i < 3; ++i) {
    // Pair i starts at 0, 3 or 6: "07:30:15" gives 7, 30 and 15.
    const char high = text[static_cast<std::size_t>(i * 3)];
    const char low = text[static_cast<std::size_t>(i * 3 + 1)];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    values[i] = (high - '0') * 10 + (low - '0');
  }
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return std::nullopt;
  return TimeOfDay{values[0], values[1], values[2]};
}

constexpr int64_t kMostEmsPages = 2048;
constexpr int64_t kMostLockWaitSeconds = 86400;
constexpr int64_t kLongestChildLimit = 86400;
constexpr int64_t kLongestSettle = 86400;

}  // namespace

std::optional<TimeOfDay> ClockSetting() {
  return ParseClock(Setting("TWCLOCK"));
}

std::string ScreenDumpSetting() {
  return std::string(Setting("TWSCREEN_DUMP"));
}

std::optional<int64_t> FreeSpaceSetting() {
  return Count(Setting("TWDISKFREE"));
}

std::optional<uint16_t> EmsPagesSetting() {
  const std::optional<int64_t> pages = Count(Setting("TWEMS_PAGES"));
  // The bound also keeps the cast from losing bits; 0 passes.
  if (!pages || *pages > kMostEmsPages) return std::nullopt;
  return static_cast<uint16_t>(*pages);
}

std::optional<int64_t> EmsFailMapSetting() {
  return Count(Setting("TWEMS_FAIL_MAP"));
}

bool EmsNoFrameSetting() { return Setting("TWEMS_NO_FRAME") == "1"; }

int ChildLimitSetting() {
  const std::optional<int64_t> seconds = Count(Setting("TWCHILD_LIMIT"));
  if (!seconds || *seconds < 1 || *seconds > kLongestChildLimit) {
    return kDefaultChildLimitSeconds;
  }
  return static_cast<int>(*seconds);
}

int SettleSetting() {
  const std::optional<int64_t> seconds = Count(Setting("TWSETTLE_SECONDS"));
  if (!seconds || *seconds > kLongestSettle) return kDefaultSettleSeconds;
  return static_cast<int>(*seconds);
}

std::optional<int> LockWaitSetting() {
  const std::optional<int64_t> seconds = Count(Setting("TWLOCK_WAIT"));
  if (!seconds || *seconds > kMostLockWaitSeconds) return std::nullopt;
  // At most 86400 * 1000 = 86400000, which fits an int.
  return static_cast<int>(*seconds * 1000);
}

}  // namespace dos
