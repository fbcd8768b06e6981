#include "platform/posix/exclusive_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <set>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/layer_settings.h"
#include "platform/posix/file_locks.h"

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
  const int error = SetLock(fd, &lock);
  return error != EAGAIN && error != EACCES;
}

// True when another open file description holds any of the bytes.
bool HeldElsewhere(int fd, off_t byte, off_t count) {
  return LockedElsewhere(fd, SentinelLock(byte, count, F_WRLCK));
}

unsigned Bit(bool set, SentinelByte byte) { return set ? 1u << byte : 0u; }

// How often a held file is tried again.
constexpr int kRetryMs = 20;

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Whether the newest of a file's modification and change times is within
// the settle time of now; a time ahead of the clock is recent too.
bool ChangedRecently(const struct stat& st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec& newest =
      st.st_ctim.tv_sec > st.st_mtim.tv_sec ||
              (st.st_ctim.tv_sec == st.st_mtim.tv_sec &&
               st.st_ctim.tv_nsec > st.st_mtim.tv_nsec)
          ? st.st_ctim
          : st.st_mtim;
  const int64_t age_ns =
      (int64_t{now.tv_sec} - newest.tv_sec) * 1000000000 +
      (now.tv_nsec - newest.tv_nsec);
  return age_ns < int64_t{SettleSetting()} * 1000000000;
}

std::set<std::pair<dev_t, ino_t>>& OwnFiles() {
  static std::set<std::pair<dev_t, ino_t>> files;
  return files;
}

void Pause(int ms) {
  struct timespec pause = {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

int ClaimSharing(int fd, uint8_t mode, bool* leased) {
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
    const int error = SetLock(fd, &lock);
    if (error == EAGAIN || error == EACCES) return kAccessDenied;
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
  if (share == kDenyAll) {
    // A lease is refused on anything but a regular file, which then holds
    // none.
    const Lease lease = TakeWriteLease(fd);
    if (lease == Lease::kRefused) return kAccessDenied;
    if (leased != nullptr) *leased = lease == Lease::kTaken;
  }
  return kOk;
}

int HoldAlone(int fd, int wait_ms) {
  const int64_t deadline = NowMs() + wait_ms;
  for (;;) {
    struct flock lock = SentinelLock(kOwning, 1, F_WRLCK);
    const int error = SetLock(fd, &lock);
    if (error == 0) return kOk;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EACCES) return kOk;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return kLockViolation;
    Pause(static_cast<int>(std::min<int64_t>(left, kRetryMs)));
  }
}

int LeaseToMove(int dir_fd, const char* at, MoveLease* lease, HeldBy* why) {
  *why = HeldBy::kOpen;
  // Opened without waiting: a file another program holds a lease on gives
  // EWOULDBLOCK, and learns that we asked for it.
  const int base = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = openat(dir_fd, at, base | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(dir_fd, at, base);
  if (fd < 0 && errno == EWOULDBLOCK) return kSharingViolation;
  struct stat st;
  if (fd >= 0) {
    const Lease got = TakeWriteLease(fd);
    if (got == Lease::kTaken) {
      lease->fd = fd;
      return kOk;
    }
    if (got == Lease::kRefused) {
      CloseLocked(fd);
      return kSharingViolation;
    }
    const int stated = fstat(fd, &st);
    CloseLocked(fd);
    if (stated != 0) return kOk;
  } else if (fstatat(dir_fd, at, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // The rename itself says what became of it.
    return kOk;
  }
  lease->device = st.st_dev;
  lease->inode = st.st_ino;
  if (!ChangedRecently(st) ||
      OwnFiles().count({st.st_dev, st.st_ino}) != 0) {
    return kOk;
  }
  *why = HeldBy::kRecentChange;
  return kSharingViolation;
}

void NoteOwnFile(dev_t device, ino_t inode) {
  OwnFiles().insert({device, inode});
}

void NoteMoved(const MoveLease& lease) {
  if (lease.fd < 0 && lease.inode != 0) NoteOwnFile(lease.device, lease.inode);
}

int StillLeased(MoveLease* lease) {
  if (lease->fd < 0 || !LeaseBroken(lease->fd)) return kOk;
  EndLease(lease);
  return kSharingViolation;
}

void EndLease(MoveLease* lease) {
  if (lease->fd < 0) return;
  // Closing lets the lease go, and any open it held back goes ahead.
  CloseLocked(lease->fd);
  lease->fd = -1;
}

}  // namespace dos
