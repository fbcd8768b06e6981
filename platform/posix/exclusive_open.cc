#include "platform/posix/exclusive_open.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/dos_error.h"
#include "platform/dos_files.h"

namespace dos {
namespace {

// Each open of ours holds shared locks on sentinel bytes far past any data:
// one for each access it has and one for each it denies. A new open that
// finds another description's lock on a byte it conflicts with fails.
constexpr off_t kSentinel = off_t{1} << 62;
enum SentinelByte : off_t { kReading, kWriting, kDenyingRead, kDenyingWrite };

struct flock SentinelLock(SentinelByte byte, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSentinel + byte;
  lock.l_len = 1;
  return lock;
}

// False when the lock conflicts; a host without such locks claims nothing.
bool Hold(int fd, SentinelByte byte) {
  struct flock lock = SentinelLock(byte, F_RDLCK);
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

bool HeldElsewhere(int fd, SentinelByte byte) {
  struct flock lock = SentinelLock(byte, F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

int ClaimSharing(int fd, uint8_t mode) {
  const uint8_t access = mode & 0x07;
  const uint8_t share = mode & 0x70;
  const bool reads = access != kOpenWrite;
  const bool writes = access != kOpenRead;
  const bool denies_read = share == kDenyAll || share == kDenyRead;
  const bool denies_write = share == kDenyAll || share == kDenyWrite;
  // Claim first, then look: of two opens racing, at worst both fail.
  if ((reads && !Hold(fd, kReading)) || (writes && !Hold(fd, kWriting)) ||
      (denies_read && !Hold(fd, kDenyingRead)) ||
      (denies_write && !Hold(fd, kDenyingWrite))) {
    return kAccessDenied;
  }
  if ((reads && HeldElsewhere(fd, kDenyingRead)) ||
      (writes && HeldElsewhere(fd, kDenyingWrite)) ||
      (denies_read && HeldElsewhere(fd, kReading)) ||
      (denies_write && HeldElsewhere(fd, kWriting))) {
    return kAccessDenied;
  }
  if (share == kDenyAll && OpenElsewhere(fd)) return kAccessDenied;
  return kOk;
}

bool OpenElsewhere(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // While the lease is held, an open elsewhere would raise SIGIO, whose
  // default action ends the program: keep it blocked and swallow it.
  sigset_t sigio;
  sigset_t saved;
  sigset_t pending;
  sigemptyset(&sigio);
  sigaddset(&sigio, SIGIO);
  sigprocmask(SIG_BLOCK, &sigio, &saved);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGIO) == 1;
  bool elsewhere = false;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else {
    // Anything but a conflict means we may not probe here.
    elsewhere = errno == EAGAIN || errno == EBUSY;
  }
  sigpending(&pending);
  if (!was_pending && sigismember(&pending, SIGIO) == 1) {
    const struct timespec no_wait = {};
    sigtimedwait(&sigio, nullptr, &no_wait);
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return elsewhere;
}

}  // namespace dos
