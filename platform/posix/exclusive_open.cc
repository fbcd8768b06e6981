#include "platform/posix/exclusive_open.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "platform/dos_error.h"
#include "platform/dos_files.h"

namespace dos {
namespace {

// Each open of ours holds shared locks on sentinel bytes far past any data:
// one for each access it has and one for each it denies. A new open that
// finds another description's lock on a byte it conflicts with fails.
constexpr off_t kSentinel = off_t{1} << 62;
enum SentinelByte : off_t {
  kReading,
  kWriting,
  kDenyingRead,
  kDenyingWrite,
  kOwning,  // held alone, apart from the sharing claims
};

// Calls `call(byte, count)` for each run of neighbouring sentinel bytes in
// `bits` (bit n for byte n): one call a run, not one a byte.
template <typename Call>
bool EachRun(unsigned bits, Call call) {
  for (off_t byte = 0; byte < 4; ++byte) {
    if (((bits >> byte) & 1u) == 0) continue;
    off_t end = byte;
    while (end < 4 && ((bits >> end) & 1u) != 0) ++end;
    if (!call(byte, end - byte)) return false;
    byte = end;
  }
  return true;
}

struct flock SentinelLock(off_t byte, off_t count, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSentinel + byte;
  lock.l_len = count;
  return lock;
}

// False when the lock conflicts; a host without such locks claims nothing.
bool Hold(int fd, off_t byte, off_t count) {
  struct flock lock = SentinelLock(byte, count, F_RDLCK);
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

// True when another open file description holds any of the bytes.
bool HeldElsewhere(int fd, off_t byte, off_t count) {
  struct flock lock = SentinelLock(byte, count, F_WRLCK);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

unsigned Bit(bool set, SentinelByte byte) { return set ? 1u << byte : 0u; }

// How often a held file is tried again.
constexpr int kRetryMs = 20;

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void Pause(int ms) {
  struct timespec pause = {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

int ClaimSharing(int fd, uint8_t mode) {
  const uint8_t access = mode & 0x07;
  const uint8_t share = mode & 0x70;
  const bool reads = access != kOpenWrite;
  const bool writes = access != kOpenRead;
  const bool denies_read = share == kDenyAll || share == kDenyRead;
  const bool denies_write = share == kDenyAll || share == kDenyWrite;
  const unsigned held = Bit(reads, kReading) | Bit(writes, kWriting) |
                        Bit(denies_read, kDenyingRead) |
                        Bit(denies_write, kDenyingWrite);
  // What each claim conflicts with: reading with denying read, and so on.
  const unsigned conflicting =
      Bit(reads, kDenyingRead) | Bit(writes, kDenyingWrite) |
      Bit(denies_read, kReading) | Bit(denies_write, kWriting);
  if (held == 0x0Fu) {
    // Claiming every byte conflicts with any claim: one exclusive lock says
    // at once that no other open holds one, and keeps every later one out.
    struct flock lock = SentinelLock(0, 4, F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0 &&
        (errno == EAGAIN || errno == EACCES)) {
      return kAccessDenied;
    }
  } else {
    // Claim first, then look: of two opens racing, at worst both fail.
    const bool claimed = EachRun(
        held, [fd](off_t byte, off_t count) { return Hold(fd, byte, count); });
    if (!claimed || !EachRun(conflicting, [fd](off_t byte, off_t count) {
          return !HeldElsewhere(fd, byte, count);
        })) {
      return kAccessDenied;
    }
  }
  if (share == kDenyAll && OpenElsewhere(fd)) return kAccessDenied;
  return kOk;
}

int HoldAlone(int fd, int wait_ms) {
  const int64_t deadline = NowMs() + wait_ms;
  for (;;) {
    struct flock lock = SentinelLock(kOwning, 1, F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return kOk;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return kOk;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return kLockViolation;
    Pause(static_cast<int>(std::min<int64_t>(left, kRetryMs)));
  }
}

bool OpenElsewhere(int fd) {
  // While the lease is held, an open elsewhere raises SIGIO, whose default
  // action ends the program. Nothing here uses SIGIO otherwise, so it is
  // ignored from the first probe on (children get it back by default).
  static const bool ignored = signal(SIGIO, SIG_IGN) != SIG_ERR;
  static_cast<void>(ignored);
  // A lease is refused on anything but a regular file, which the probe
  // then takes as no other open.
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  // Anything but a conflict means we may not probe here.
  return errno == EAGAIN || errno == EBUSY;
}

}  // namespace dos
