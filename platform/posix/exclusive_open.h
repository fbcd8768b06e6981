// DOS sharing modes over open-file-description locks, so that programs of
// ours see each other's opens, and a lease probe that sees the opens of any
// other program.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/dos_files.h"
#include "platform/posix/file_locks.h"

namespace dos {

// Claims the access and sharing of open `mode` for a freshly opened `fd`.
// Returns 0, or 5 when an open of ours elsewhere conflicts or, for deny-all,
// when anyone else holds the file open. The claim lasts until the last
// close of the open file description. A deny-all open also holds a write
// lease where the host gives one, which `*leased` then tells: another
// program's open of the file raises a break of it (LeaseBroken).
int ClaimSharing(int fd, uint8_t mode, bool* leased = nullptr);

// Holds the file behind `fd` as its opener's alone: a write lock on a
// sentinel byte of its own, beside those of the sharing claims, taken again
// every few milliseconds for up to `wait_ms` while another open file
// description holds it. 0; 33 when it is still held after the wait. Where
// the host has no such locks it holds nothing and gives 0. The lock lasts
// until the last close of the open file description.
int HoldAlone(int fd, int wait_ms);

// A write lease on a file that is about to be renamed away: no other open
// of it exists while it is held, and one that comes waits and shows.
struct MoveLease {
  int fd = -1;  // the file opened to hold it; -1 where none is held
  // Where none could be had, the file the settle time was asked of.
  dev_t device = 0;
  ino_t inode = 0;
};
// Takes the lease on the regular file `at` (relative to the folder open as
// `dir_fd`): 0, or 32 when another open of it exists (this process's own
// count). Where the host gives no lease there (a file of another user
// without CAP_LEASE, a network or layered file system), nothing is held,
// and a file changed within the settle time gives 32 too; `*why` says
// which rule gave it.
int LeaseToMove(int dir_fd, const char* at, MoveLease* lease, HeldBy* why);
// 0 while nobody has asked for the leased file; 32 once someone has, with
// the lease let go so that the open goes ahead where the file still lies.
int StillLeased(MoveLease* lease);
void EndLease(MoveLease* lease);
// Files this run made, or moved without a lease: their recent changes are
// its own, not a writer's, and the settle time does not keep them.
void NoteOwnFile(dev_t device, ino_t inode);
// After a rename made under `lease`: one made without a lease changed the
// file's change time itself.
void NoteMoved(const MoveLease& lease);

}  // namespace dos
