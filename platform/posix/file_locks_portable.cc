#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/posix/file_locks.h"

// POSIX record locks belong to the process, not to the open: a process
// never conflicts with its own locks, and closing any descriptor of a file
// lets go of every lock the process held on it. A table of what each open
// of ours holds gives back both: an open of ours conflicts with another of
// ours as with one of another process, and after a close the locks of the
// file's other opens are taken again. What is still lost: a duplicate of
// a descriptor does not keep the locks of the one it copies once that is
// closed, and between a close and the taking again another process may
// take a lock that was ours. The programs use one thread, and so does the
// table.
namespace dos {
namespace {

struct Held {
  int fd;
  dev_t dev;
  ino_t ino;
  struct flock lock;
};

std::vector<Held>& Table() {
  static std::vector<Held> held;
  return held;
}

bool Conflict(const struct flock& a, const struct flock& b) {
  const bool overlap = a.l_start < b.l_start + b.l_len &&
                       b.l_start < a.l_start + a.l_len;
  return overlap && (a.l_type == F_WRLCK || b.l_type == F_WRLCK);
}

// Whether another open of ours holds a lock on the file `st` that
// conflicts with `lock`. An entry whose descriptor no longer names its
// file was closed past the table, and goes.
bool HeldByAnotherOpen(int fd, const struct stat& st,
                       const struct flock& lock) {
  std::vector<Held>& table = Table();
  std::erase_if(table, [](const Held& held) {
    struct stat now;
    return fstat(held.fd, &now) != 0 || now.st_dev != held.dev ||
           now.st_ino != held.ino;
  });
  return std::any_of(table.begin(), table.end(), [&](const Held& held) {
    return held.fd != fd && held.dev == st.st_dev && held.ino == st.st_ino &&
           Conflict(held.lock, lock);
  });
}

}  // namespace

bool LocksHeldByOpen() { return false; }

int SetLock(int fd, struct flock* lock) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (lock->l_type != F_UNLCK && HeldByAnotherOpen(fd, st, *lock)) {
    return EAGAIN;
  }
  if (fcntl(fd, F_SETLK, lock) != 0) return errno;
  if (lock->l_type != F_UNLCK) {
    Table().push_back(Held{fd, st.st_dev, st.st_ino, *lock});
  }
  return 0;
}

bool LockedElsewhere(int fd, const struct flock& lock) {
  struct stat st;
  if (fstat(fd, &st) == 0 && HeldByAnotherOpen(fd, st, lock)) return true;
  struct flock asked = lock;
  return fcntl(fd, F_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
}

int CloseLocked(int fd) {
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  std::vector<Held>& table = Table();
  std::erase_if(table, [fd](const Held& held) { return held.fd == fd; });
  const int rc = close(fd);
  const int error = errno;
  if (known) {
    for (Held& held : table) {
      if (held.dev == st.st_dev && held.ino == st.st_ino) {
        fcntl(held.fd, F_SETLK, &held.lock);
      }
    }
  }
  errno = error;
  return rc;
}

// No lease is to be had: a file is taken to be in use only while it is
// younger than the settle time.
Lease TakeWriteLease(int) { return Lease::kUnavailable; }

bool LeaseBroken(int) { return false; }

}  // namespace dos
