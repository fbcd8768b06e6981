// DOS sharing modes over open-file-description locks, so that programs of
// ours see each other's opens, and a lease probe that sees the opens of any
// other program.
#pragma once

#include <cstdint>

namespace dos {

// Claims the access and sharing of open `mode` for a freshly opened `fd`.
// Returns 0, or 5 when an open of ours elsewhere conflicts or, for deny-all,
// when anyone else holds the file open. The claim lasts until the last
// close of the open file description.
int ClaimSharing(int fd, uint8_t mode);

// Holds the file behind `fd` as its opener's alone: a write lock on a
// sentinel byte of its own, beside those of the sharing claims, taken again
// every few milliseconds for up to `wait_ms` while another open file
// description holds it. 0; 33 when it is still held after the wait. Where
// the host has no such locks it holds nothing and gives 0. The lock lasts
// until the last close of the open file description.
int HoldAlone(int fd, int wait_ms);

// True when the lease probe finds another open of the file behind `fd`
// (this process's own other descriptors count). False when there is none
// or the host does not let us probe.
bool OpenElsewhere(int fd);

}  // namespace dos
