/*
 * Emulates the driver with one process-wide Driver that holds the frame, the current map and a
 * table of handles. Mapping copies a 16 KB page from its handle's store into the frame, and
 * unmapping copies it back, so while a page is mapped only the frame has its current bytes. The
 * public calls check installation, handle and ranges before they touch this state, because the
 * helpers below index without checks. No locking is done.
 */
#include "platform/expanded_memory.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/layer_settings.h"

namespace dos {
namespace {

// Where the frame would sit in a real machine's upper memory.
constexpr uint16_t kFrameSegment = 0xD000;
// Handle 0 belongs to the system in LIM EMS 4.0; programs get 1 to 254.
constexpr std::size_t kHandles = 255;

struct Mapping {
  bool mapped = false;
  uint16_t handle = 0;
  uint16_t logical = 0;
};
using FrameMap = std::array<Mapping, kEmsPhysicalPages>;

// A free record has count 0 and no pages. In a used one, pages holds count * kEmsPageSize bytes,
// with logical page n starting at n * kEmsPageSize.
struct HandleRecord {
  bool in_use = false;
  uint16_t count = 0;
  std::vector<unsigned char> pages;
  bool map_saved = false;
  FrameMap saved_map;
};

// The frame is real memory; a mapped logical page lives in its physical
// page while mapped and in the handle's store otherwise, so a logical page
// is seen through one physical page at a time.
struct Driver {
  alignas(16) unsigned char frame[kEmsPageSize * kEmsPhysicalPages] = {};
  FrameMap map;
  std::array<HandleRecord, kHandles> handles;
  // Counts the calls of EmsMapHandlePage over the life of the process, refused ones included.
  int64_t map_calls = 0;
};

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

unsigned char* Slot(uint8_t physical) {
  return TheDriver().frame + physical * kEmsPageSize;
}

unsigned char* Store(const Mapping& m) {
  return TheDriver().handles[m.handle].pages.data() + m.logical * kEmsPageSize;
}

// Writes the frame's bytes back before forgetting the mapping; without the copy, changes made
// through the frame would be lost. The old bytes stay visible in the frame.
void Unmap(uint8_t physical) {
  Mapping& m = TheDriver().map[physical];
  if (!m.mapped) return;
  std::memcpy(Store(m), Slot(physical), kEmsPageSize);
  m = Mapping();
}

// Both write-backs must come before the load. If logical page 1 moves from physical 0 to 2, its
// bytes go from the frame to the store and from there to slot 2; loading first would fetch a stale
// copy.
void Map(uint8_t physical, uint16_t handle, uint16_t logical) {
  Driver& d = TheDriver();
  for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) {
    if (d.map[p].mapped && d.map[p].handle == handle &&
        d.map[p].logical == logical) {
      Unmap(p);
    }
  }
  Unmap(physical);
  d.map[physical] = Mapping{true, handle, logical};
  std::memcpy(Slot(physical), Store(d.map[physical]), kEmsPageSize);
}

bool ValidHandle(uint16_t handle) {
  return handle > 0 && handle < kHandles && TheDriver().handles[handle].in_use;
}

// Free records need no test, since their count is 0.
uint32_t AllocatedPages() {
  uint32_t total = 0;
  for (const HandleRecord& h : TheDriver().handles) total += h.count;
  return total;
}

}  // namespace

bool EmsInstalled() { return EmsPagesSetting().has_value(); }

uint8_t EmsGetPageFrame(uint16_t* segment, unsigned char** frame) {
  if (!EmsInstalled() || EmsNoFrameSetting()) return kEmsSoftwareFailure;
  *segment = kFrameSegment;
  *frame = TheDriver().frame;
  return kEmsOk;
}

uint8_t EmsPageCounts(uint16_t* free_pages, uint16_t* total_pages) {
  const std::optional<uint16_t> total = EmsPagesSetting();
  if (!total) return kEmsSoftwareFailure;
  // The setting is read anew on each call and may have dropped below what is allocated. With 6
  // pages used and 4 in total the result is 0, where a plain subtraction would wrap to 65534.
  const uint32_t used = AllocatedPages();
  *total_pages = *total;
  *free_pages = static_cast<uint16_t>(used >= *total ? 0 : *total - used);
  return kEmsOk;
}

uint8_t EmsAllocatePages(uint16_t count, uint16_t* handle) {
  uint16_t free_pages = 0;
  uint16_t total_pages = 0;
  if (const uint8_t rc = EmsPageCounts(&free_pages, &total_pages); rc != 0) {
    return rc;
  }
  if (count == 0) return kEmsZeroPages;
  // Order decides the status: with 4 pages in total and 1 free, a request for 5 is too many, while
  // one for 2 is only not enough now.
  if (count > total_pages) return kEmsTooManyPages;
  if (count > free_pages) return kEmsNotEnoughPages;
  Driver& d = TheDriver();
  for (uint16_t h = 1; h < kHandles; ++h) {
    HandleRecord& record = d.handles[h];
    if (record.in_use) continue;
    record = HandleRecord();
    record.in_use = true;
    record.count = count;
    record.pages.assign(count * kEmsPageSize, 0);
    *handle = h;
    return kEmsOk;
  }
  return kEmsNoMoreHandles;
}

uint8_t EmsMapHandlePage(uint16_t handle, uint16_t logical, uint8_t physical) {
  Driver& d = TheDriver();
  // Counted before any check, so a call with a bad handle also moves the count toward the one
  // chosen to fail. Later calls work again.
  ++d.map_calls;
  if (!EmsInstalled() || d.map_calls == EmsFailMapSetting()) {
    return kEmsSoftwareFailure;
  }
  // Must precede the range check below, which uses the handle as an index.
  if (!ValidHandle(handle)) return kEmsBadHandle;
  if (physical >= kEmsPhysicalPages) return kEmsPhysicalPageRange;
  if (logical >= d.handles[handle].count) return kEmsLogicalPageRange;
  Map(physical, handle, logical);
  return kEmsOk;
}

uint8_t EmsSavePageMap(uint16_t handle) {
  if (!EmsInstalled()) return kEmsSoftwareFailure;
  if (!ValidHandle(handle)) return kEmsBadHandle;
  HandleRecord& record = TheDriver().handles[handle];
  if (record.map_saved) return kEmsMapAlreadySaved;
  record.map_saved = true;
  // Keeps the mapping of the whole frame, other handles' pages included, but no page contents.
  record.saved_map = TheDriver().map;
  return kEmsOk;
}

uint8_t EmsRestorePageMap(uint16_t handle) {
  if (!EmsInstalled()) return kEmsSoftwareFailure;
  if (!ValidHandle(handle)) return kEmsBadHandle;
  HandleRecord& record = TheDriver().handles[handle];
  if (!record.map_saved) return kEmsNoSavedMap;
  record.map_saved = false;
  // Clearing the frame first writes current bytes back to their stores and leaves empty those
  // slots that were unmapped at the save.
  for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) Unmap(p);
  for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) {
    const Mapping& m = record.saved_map[p];
    // A page given up since the save stays out of the frame.
    if (m.mapped && ValidHandle(m.handle) &&
        m.logical < TheDriver().handles[m.handle].count) {
      Map(p, m.handle, m.logical);
    }
  }
  return kEmsOk;
}

uint8_t EmsDeallocatePages(uint16_t handle) {
  if (!EmsInstalled()) return kEmsSoftwareFailure;
  if (!ValidHandle(handle)) return kEmsBadHandle;
  Driver& d = TheDriver();
  if (d.handles[handle].map_saved) return kEmsMapContextError;
  // The store is about to be freed, so nothing is copied back. A mapping left here would make a
  // later Unmap write into a store that is gone.
  for (Mapping& m : d.map) {
    if (m.mapped && m.handle == handle) m = Mapping();
  }
  d.handles[handle] = HandleRecord();
  return kEmsOk;
}

}  // namespace dos
