#include "platform/arena_pages.h"

#include <windows.h>

namespace dos {

std::size_t HostPageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

unsigned char* MapArenaPages(std::size_t size) {
  return static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

bool DropArenaPages(unsigned char* base, std::size_t length) {
  // Decommitted pages stay reserved at their address, and any touch of
  // them faults until they are committed again.
  return VirtualFree(base, length, MEM_DECOMMIT) != 0;
}

bool TakeBackArenaPages(unsigned char* base, std::size_t length) {
  return VirtualAlloc(base, length, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

}  // namespace dos
