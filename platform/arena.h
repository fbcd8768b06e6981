// The arena: one region at an address fixed for the life of the process,
// where the program keeps its working state, so that state can be written
// out whole, its memory handed back to the host while a child runs, and
// read back byte for byte into the same place. Pointers into the arena stay
// valid across that. Only trivially copyable state belongs in it: it is
// copied as bytes, and it must hold no pointers to memory it owns elsewhere.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace dos {

// Reserves `capacity` bytes once. A later call succeeds when the arena
// already holds at least that much. Returns 0, or 8 (not enough memory).
int ArenaReserve(std::size_t capacity);
// The next `size` bytes aligned to `align` (a power of two), zero-filled;
// nullptr when the arena is full, not reserved, or released.
void* ArenaAllocate(std::size_t size, std::size_t align);
// Where the arena starts (nullptr before ArenaReserve), how much of it is
// handed out, and how much it can hold.
unsigned char* ArenaBase();
std::size_t ArenaUsed();
std::size_t ArenaCapacity();

// Gives the memory of the used part back to the host; until ArenaReclaim
// any touch of the arena faults. Returns 0, or 8 when the host refuses.
int ArenaRelease();
// Takes the memory back, readable and writable and all zero. Returns 0, or
// 8 when the host has none to give.
int ArenaReclaim();
bool ArenaReleased();

// Constructs a T in the arena; nullptr when there is no room.
template <typename T, typename... Args>
T* ArenaNew(Args&&... args) {
  static_assert(std::is_trivially_copyable_v<T>,
                "the arena is saved and restored as bytes");
  void* place = ArenaAllocate(sizeof(T), alignof(T));
  if (place == nullptr) return nullptr;
  return new (place) T(std::forward<Args>(args)...);
}

}  // namespace dos
