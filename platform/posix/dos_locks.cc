#include "platform/dos_locks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/posix/drive_map.h"

namespace dos {
namespace {

// A folder this process has locked, and how many locks of it are still
// held. A forked child that inherits the table holds none of them: the
// lock belongs to the descriptor its parent opened.
struct HeldFolder {
  dev_t device;
  ino_t inode;
  pid_t owner;
  int fd;
  int count;
};

std::mutex held_mutex;
std::vector<HeldFolder>& Held() {
  static std::vector<HeldFolder> held;
  return held;
}

constexpr int kRetryMs = 20;

void Pause(int ms) {
  struct timespec pause = {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Takes the lock on the open folder `fd`, trying again until `wait_ms` has
// passed.
int Take(int fd, int wait_ms) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return kOk;
    if (errno != EWOULDBLOCK && errno != EINTR) return kNotSupported;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited = (now.tv_sec - start.tv_sec) * 1000LL +
                             (now.tv_nsec - start.tv_nsec) / 1000000L;
    if (waited >= wait_ms) return kLockViolation;
    const long long left = wait_ms - waited;
    Pause(left < kRetryMs ? static_cast<int>(left) : kRetryMs);
  }
}

}  // namespace

int LockFolder(std::string_view dir, int wait_ms, FolderLock* lock) {
  *lock = FolderLock();
  std::string host;
  if (const int rc = FolderOf(dir, &host); rc != kOk) {
    return rc == kPathNotFound || rc == kInvalidDrive ? kPathNotFound
                                                      : kNotSupported;
  }
  // The lock sits on the folder itself, so nothing appears in it.
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kNotSupported;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return kNotSupported;
  }
  const pid_t self = getpid();
  {
    std::lock_guard<std::mutex> guard(held_mutex);
    for (HeldFolder& held : Held()) {
      if (held.device == st.st_dev && held.inode == st.st_ino &&
          held.owner == self) {
        ++held.count;
        close(fd);
        lock->handle = held.fd;
        return kOk;
      }
    }
  }
  if (const int rc = Take(fd, wait_ms); rc != kOk) {
    close(fd);
    return rc;
  }
  std::lock_guard<std::mutex> guard(held_mutex);
  Held().push_back(HeldFolder{st.st_dev, st.st_ino, self, fd, 1});
  lock->handle = fd;
  return kOk;
}

void UnlockFolder(FolderLock* lock) {
  const int fd = static_cast<int>(lock->handle);
  *lock = FolderLock();
  if (fd == kNoHandle) return;
  const pid_t self = getpid();
  std::lock_guard<std::mutex> guard(held_mutex);
  std::vector<HeldFolder>& held = Held();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->fd != fd || it->owner != self) continue;
    if (--it->count == 0) {
      close(fd);
      held.erase(it);
    }
    return;
  }
}

}  // namespace dos
