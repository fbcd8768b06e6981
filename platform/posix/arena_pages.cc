#include "platform/arena_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace dos {

std::size_t HostPageSize() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

unsigned char* MapArenaPages(std::size_t size) {
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : static_cast<unsigned char*>(base);
}

bool DropArenaPages(unsigned char* base, std::size_t length) {
  // Closed first, dropped second: a refusal at either step leaves the
  // contents in place, so the caller can go on as if nothing happened.
  if (mprotect(base, length, PROT_NONE) != 0) return false;
  if (madvise(base, length, MADV_DONTNEED) != 0) {
    mprotect(base, length, PROT_READ | PROT_WRITE);
    return false;
  }
  return true;
}

bool TakeBackArenaPages(unsigned char* base, std::size_t length) {
  return mprotect(base, length, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace dos
