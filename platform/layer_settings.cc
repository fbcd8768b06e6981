#include "platform/layer_settings.h"

#include <cstdlib>
#include <string_view>

namespace dos {
namespace {

std::string_view Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// A whole number of at most 18 digits, nothing else around it.
std::optional<int64_t> Count(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr int64_t kMostEmsPages = 2048;

}  // namespace

std::optional<int64_t> FreeSpaceSetting() {
  return Count(Setting("TWDISKFREE"));
}

std::optional<uint16_t> EmsPagesSetting() {
  const std::optional<int64_t> pages = Count(Setting("TWEMS_PAGES"));
  if (!pages || *pages > kMostEmsPages) return std::nullopt;
  return static_cast<uint16_t>(*pages);
}

std::optional<int64_t> EmsFailMapSetting() {
  return Count(Setting("TWEMS_FAIL_MAP"));
}

bool EmsNoFrameSetting() { return Setting("TWEMS_NO_FRAME") == "1"; }

}  // namespace dos
