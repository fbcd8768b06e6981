// What each host gives the arena: whole pages at an address fixed for the
// life of the process, which can be handed back and taken again in place.
#pragma once

#include <cstddef>

namespace dos {

std::size_t HostPageSize();
// `size` bytes (whole pages) of zero-filled, readable and writable memory;
// nullptr when the host refuses.
unsigned char* MapArenaPages(std::size_t size);
// Hands the memory of `length` bytes at `base` back to the host; until
// TakeBackArenaPages any touch of them faults. False when the host refuses,
// with the contents still in place.
bool DropArenaPages(unsigned char* base, std::size_t length);
// Makes those pages readable and writable again, all zero; false when the
// host has no memory to give.
bool TakeBackArenaPages(unsigned char* base, std::size_t length);

}  // namespace dos
