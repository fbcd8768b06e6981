// What a directory search shows of an entry it visits, the same on every
// host: the attributes an ordinary search leaves out, and the size and age
// a DOS search reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"

namespace dos {

// Attributes an entry is shown with only when the search asks for them.
inline constexpr uint8_t kSearchedBits =
    kHidden | kSystem | kDirectory | kVolumeLabel;

// A host size as a DOS size: none below 0, at most what 32 bits hold.
uint32_t ClampedSize(int64_t size);

// Makes the entry `name` with the DOS attributes `attr` the one found,
// unless the attributes searched for (`searched`) leave it out. `size` is
// its host size (a folder has none), `age_seconds` the time since it was
// last written (none below 0).
bool ShowFound(std::string_view name, uint8_t attr, uint8_t searched,
               int64_t size, int64_t age_seconds, DirEntry* found);

}  // namespace dos
