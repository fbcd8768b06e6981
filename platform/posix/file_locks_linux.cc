#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/posix/file_locks.h"

namespace dos {

bool LocksHeldByOpen() { return true; }

int SetLock(int fd, struct flock* lock) {
  return fcntl(fd, F_OFD_SETLK, lock) == 0 ? 0 : errno;
}

bool LockedElsewhere(int fd, const struct flock& lock) {
  struct flock asked = lock;
  return fcntl(fd, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
}

int CloseLocked(int fd) { return close(fd); }

Lease TakeWriteLease(int fd) {
  // While a lease is held, an open elsewhere raises SIGIO, whose default
  // action ends the program. Nothing here uses SIGIO otherwise: breaks are
  // asked for (F_GETLEASE), never waited for, so it is ignored from the
  // first lease on and interrupts no call (children get it back).
  static const bool ignored = signal(SIGIO, SIG_IGN) != SIG_ERR;
  static_cast<void>(ignored);
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return Lease::kTaken;
  return errno == EAGAIN || errno == EBUSY ? Lease::kRefused
                                           : Lease::kUnavailable;
}

bool LeaseBroken(int fd) { return fcntl(fd, F_GETLEASE) != F_WRLCK; }

}  // namespace dos
