// An emulated LIM expanded-memory driver: a 64 KB page frame of four 16 KB
// physical pages through which the logical pages of a handle are seen one
// mapping at a time. POSIX has no such driver, so it exists only when a
// setting of the layer installs it (TWEMS_PAGES, see layer_settings.h).
// Results are the driver's status bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

constexpr std::size_t kEmsPageSize = 16384;
constexpr uint8_t kEmsPhysicalPages = 4;

// Status bytes as LIM EMS reports them.
enum EmsStatus : uint8_t {
  kEmsOk = 0x00,
  kEmsSoftwareFailure = 0x80,
  kEmsBadHandle = 0x83,
  kEmsNoMoreHandles = 0x85,
  kEmsMapContextError = 0x86,  // deallocating a handle with a saved map
  kEmsTooManyPages = 0x87,     // more than the driver has at all
  kEmsNotEnoughPages = 0x88,   // more than are free now
  kEmsZeroPages = 0x89,
  kEmsLogicalPageRange = 0x8A,
  kEmsPhysicalPageRange = 0x8B,
  kEmsMapAlreadySaved = 0x8D,
  kEmsNoSavedMap = 0x8E,
};

// True when the driver is installed; DOS programs see this as the device
// "EMMXXXX0" opening.
bool EmsInstalled();
// Segment number of the page frame, and where the host holds its 64 KB.
uint8_t EmsGetPageFrame(uint16_t* segment, unsigned char** frame);
uint8_t EmsPageCounts(uint16_t* free_pages, uint16_t* total_pages);
uint8_t EmsAllocatePages(uint16_t count, uint16_t* handle);
// Makes logical page `logical` of `handle` visible at physical page
// `physical` (0..3) of the frame.
uint8_t EmsMapHandlePage(uint16_t handle, uint16_t logical, uint8_t physical);
// Keeps the frame's mapping in a save area of `handle`, and puts it back.
uint8_t EmsSavePageMap(uint16_t handle);
uint8_t EmsRestorePageMap(uint16_t handle);
uint8_t EmsDeallocatePages(uint16_t handle);

}  // namespace dos
