// The host's locks on byte ranges and its leases, over which the sharing
// claims of opens are made. Linux gives locks held by an open file
// description (F_OFD_SETLK) and write leases (F_SETLEASE); elsewhere the
// locks are POSIX record locks, held by the process, over a table of what
// each of its opens holds, and no lease is given.
#pragma once

#include <fcntl.h>

namespace dos {

// Whether the locks are the open file description's: two opens in one
// process then exclude each other as two in different processes do.
bool LocksHeldByOpen();

// Takes or changes the lock `*lock` on `fd` without waiting: 0, or the
// host's errno (EAGAIN or EACCES when another holds a conflicting one).
int SetLock(int fd, struct flock* lock);
// Whether another holder's lock conflicts with `*lock`: true when one does,
// false when none does or the host cannot say.
bool LockedElsewhere(int fd, const struct flock& lock);

// Closes `fd`, which may hold locks: 0, or -1 with errno as close gives.
int CloseLocked(int fd);

// What a request for a write lease came to.
enum class Lease {
  kTaken,
  kRefused,      // another open of the file exists
  kUnavailable,  // the host gives none here: no owner, no CAP_LEASE, a
                 // file system without leases, or a host without them
};
Lease TakeWriteLease(int fd);
// Whether another program has asked to open the file whose lease `fd`
// holds: its open waits until the lease is let go, by closing `fd`.
bool LeaseBroken(int fd);

}  // namespace dos
