/*
 * Hands out zeroed memory from one block of host pages by moving a single mark forward; nothing is
 * freed piece by piece. ArenaReserve has to come first. ArenaRelease and ArenaReclaim then
 * alternate, giving up the used pages and taking them back in place, and allocation is refused
 * between the two. They share one Region without a lock, so calls must not overlap.
 */
#include "platform/arena.h"

#include "platform/arena_pages.h"
#include "platform/dos_error.h"

namespace dos {
namespace {

struct Region {
  unsigned char* base = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool released = false;
};

Region region;

// The used part in whole host pages.
std::size_t UsedPages() {
  const std::size_t page = HostPageSize();
  // With pages of 4096 bytes, 5000 used bytes give 8192.
  return (region.used + page - 1) / page * page;
}

}  // namespace

int ArenaReserve(std::size_t capacity) {
  if (region.base != nullptr) {
    return capacity <= region.capacity ? kOk : kNotEnoughMemory;
  }
  const std::size_t page = HostPageSize();
  const std::size_t size = (capacity + page - 1) / page * page;
  // Zero comes from a capacity of 0 and also from one so large that the rounding sum wraps.
  if (size == 0) return kNotEnoughMemory;
  unsigned char* base = MapArenaPages(size);
  if (base == nullptr) return kNotEnoughMemory;
  region.base = base;
  region.capacity = size;
  return kOk;
}

void* ArenaAllocate(std::size_t size, std::size_t align) {
  if (region.base == nullptr || region.released || align == 0 ||
      (align & (align - 1)) != 0) {
    return nullptr;
  }
  // With 13 bytes used and an alignment of 8, start is 16.
  const std::size_t start = (region.used + align - 1) & ~(align - 1);
  // Once start is known to be within the capacity, the subtraction cannot wrap, where start + size
  // could.
  if (start > region.capacity || size > region.capacity - start) {
    return nullptr;
  }
  region.used = start + size;
  // Fresh pages are zero already.
  return region.base + start;
}

unsigned char* ArenaBase() { return region.base; }

std::size_t ArenaUsed() { return region.used; }

std::size_t ArenaCapacity() { return region.capacity; }

int ArenaRelease() {
  if (region.base == nullptr || region.released) return kNotEnoughMemory;
  // used cannot change while the arena is released, so ArenaReclaim works out this same length.
  const std::size_t length = UsedPages();
  if (length > 0 && !DropArenaPages(region.base, length)) {
    return kNotEnoughMemory;
  }
  region.released = true;
  return kOk;
}

int ArenaReclaim() {
  if (region.base == nullptr || !region.released) return kNotEnoughMemory;
  const std::size_t length = UsedPages();
  if (length > 0 && !TakeBackArenaPages(region.base, length)) {
    return kNotEnoughMemory;
  }
  region.released = false;
  return kOk;
}

bool ArenaReleased() { return region.released; }

}  // namespace dos
