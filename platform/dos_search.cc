#include "platform/dos_search.h"

#include <algorithm>
#include <limits>

namespace dos {

uint32_t ClampedSize(int64_t size) {
  if (size < 0) return 0;
  if (static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max()) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(size);
}

bool ShowFound(std::string_view name, uint8_t attr, uint8_t searched,
               int64_t size, int64_t age_seconds, DirEntry* found) {
  if ((attr & kSearchedBits & ~searched) != 0) return false;
  found->name = name;
  found->size = (attr & kDirectory) != 0 ? 0 : ClampedSize(size);
  found->attr = attr;
  found->age_seconds = std::max<int64_t>(0, age_seconds);
  return true;
}

}  // namespace dos
