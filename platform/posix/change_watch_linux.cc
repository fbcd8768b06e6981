#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/change_watch.h"

namespace dos {
namespace {

static_assert(alignof(inotify_event) <= kChangeAlignment);

constexpr uint32_t kNameEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// IN_ATTRIB for the folder's own owner; its entries' come along unasked.
constexpr uint32_t kWatchedEvents =
    kNameEvents | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

uint32_t KindsOf(uint32_t mask) {
  uint32_t kinds = 0;
  if ((mask & IN_Q_OVERFLOW) != 0) kinds |= kChangesLost;
  if ((mask & IN_IGNORED) != 0) kinds |= kWatchEnded;
  if ((mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
    kinds |= kFolderGone;
  }
  if ((mask & IN_ATTRIB) != 0) kinds |= kAttributesChanged;
  if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) kinds |= kNameAdded;
  if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) kinds |= kNameRemoved;
  return kinds;
}

}  // namespace

int OpenChangeQueue() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int OpenMountTable() {
  return open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
}

// File systems whose changes may come from elsewhere than this kernel, or
// pass it by, so that their notification cannot be trusted.
bool NotifiesReliably(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return false;
    default:
      return true;
  }
}

int WatchFolder(int queue, int fd) {
  // Through the descriptor, so that the watch is on the folder listed.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(queue, self.c_str(), kWatchedEvents);
}

void EndWatch(int queue, int watch) { inotify_rm_watch(queue, watch); }

std::size_t LongestChange() { return sizeof(inotify_event) + NAME_MAX + 1; }

ssize_t ReadChanges(int queue, char* buffer, std::size_t size) {
  return read(queue, buffer, size);
}

bool NextChange(const char* buffer, std::size_t got, std::size_t* at,
                FolderChange* change) {
  if (*at + sizeof(inotify_event) > got) return false;
  const auto* event = reinterpret_cast<const inotify_event*>(buffer + *at);
  *at += sizeof(inotify_event) + event->len;
  change->watch = event->wd;
  change->kinds = KindsOf(event->mask);
  // Only the names of a folder's entries matter; a notice of another kind
  // (IN_OPEN and the like, never asked for) tells nothing.
  const bool named = (event->mask & (kNameEvents | IN_ATTRIB)) != 0;
  change->name = named ? std::string_view(event->name,
                                          strnlen(event->name, event->len))
                       : std::string_view();
  return true;
}

bool LeadsTo(const std::string& path, int fd) {
  constexpr unsigned kWanted = STATX_INO | STATX_MNT_ID;
  struct statx named;
  struct statx open;
  if (statx(AT_FDCWD, path.c_str(), 0, kWanted, &named) != 0 ||
      statx(fd, "", AT_EMPTY_PATH, kWanted, &open) != 0) {
    return false;
  }
  const bool mounts_told =
      (named.stx_mask & open.stx_mask & STATX_MNT_ID) != 0;
  return named.stx_ino == open.stx_ino &&
         named.stx_dev_major == open.stx_dev_major &&
         named.stx_dev_minor == open.stx_dev_minor &&
         (!mounts_told || named.stx_mnt_id == open.stx_mnt_id);
}

}  // namespace dos
