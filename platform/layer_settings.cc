#include "platform/layer_settings.h"

#include <string>
#include <string_view>

#include "platform/dos_system.h"

namespace dos {
namespace {

// A plain decimal number of at most `most`; -1 for anything else.
int64_t Count(std::string_view name, int64_t most) {
  const std::string text = GetEnv(name);
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= most ? value : -1;
}

// LIM EMS 4.0 addresses at most 32 MB of expanded memory.
constexpr int64_t kMostEmsPages = 2048;
constexpr int64_t kMostCount = 999'999'999'999'999'999;

}  // namespace

int32_t EmsPagesSetting() {
  return static_cast<int32_t>(Count("TWEMS_PAGES", kMostEmsPages));
}

int64_t EmsFailMapSetting() {
  const int64_t k = Count("TWEMS_FAIL_MAP", kMostCount);
  return k < 0 ? 0 : k;
}

bool EmsNoFrameSetting() { return GetEnv("TWEMS_NO_FRAME") == "1"; }

int64_t DiskFreeSetting() { return Count("TWDISKFREE", kMostCount); }

}  // namespace dos
