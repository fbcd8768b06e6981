#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/posix/file_systems.h"

namespace dos {
namespace {

// Whether the ext4 on `device` has its journal inside. There a change
// outlasts a crash only through a commit of the journal; commits go in
// order, each flushes the disk's cache before its own record, and each
// takes every change since the one before, with the extents of the data
// written before it (a fast commit too logs every inode and range changed
// since the last full one). So data whose write-back has ended before a
// rename is on the disk whenever the rename is, without a flush of its
// own, and no change reaches the disk without those made before it.
bool JournalInside(dev_t device) {
  static thread_local dev_t known_device = 0;
  static thread_local bool known_answer = false;
  if (known_device == device) return known_answer;
  char link[64];
  snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device),
           minor(device));
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string_view path(target, static_cast<std::size_t>(n));
  const std::string name(path.substr(path.rfind('/') + 1));
  // The journal of an ext4 without one, or on a device of its own, has no
  // such entry (its inode is always 8).
  const std::string journal = "/proc/fs/jbd2/" + name + "-8";
  known_answer = access(journal.c_str(), F_OK) == 0;
  known_device = device;
  return known_answer;
}

// The host's call to read an extended attribute of a name relative to an
// open folder, where it has one (Linux 6.13 on); a host without it, or a
// system-call filter that does not know it, leaves us the whole path.
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
constexpr long kGetXattrAt = 464;
thread_local bool have_getxattrat = true;

}  // namespace

bool KindOfFileSystem(int fd, const char* path, FileSystemKind* kind) {
  struct statfs fs;
  if ((fd >= 0 ? fstatfs(fd, &fs) : statfs(path, &fs)) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  *kind = FileSystemKind();
  kind->fat = type == MSDOS_SUPER_MAGIC;
  kind->local_stamps = type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC ||
                       type == BTRFS_SUPER_MAGIC || type == TMPFS_MAGIC;
  kind->in_memory = type == TMPFS_MAGIC || type == RAMFS_MAGIC;
  if (type == EXT4_SUPER_MAGIC) {
    struct stat st;
    kind->journal_keeps_order =
        (fd >= 0 ? fstat(fd, &st) : stat(path, &st)) == 0 &&
        JournalInside(st.st_dev);
  }
  kind->renames_whole = type == XFS_SUPER_MAGIC ||
                        type == BTRFS_SUPER_MAGIC || kind->journal_keeps_order;
  return true;
}

bool ReadFatAttributes(int fd, uint32_t* attr) {
  return ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, attr) == 0;
}

int WriteFatAttributes(int fd, uint32_t attr) {
  return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attr) == 0 ? 0 : errno;
}

ssize_t GetAttributeAt(int dir_fd, const char* name, const char* attribute,
                       char* buffer, std::size_t size) {
  if (have_getxattrat) {
    XattrArgs args{reinterpret_cast<uintptr_t>(buffer),
                   static_cast<uint32_t>(size), 0};
    const long got =
        syscall(kGetXattrAt, dir_fd, name, 0, attribute, &args, sizeof args);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return got;
    have_getxattrat = false;
  }
  errno = ENOSYS;
  return -1;
}

int MountNumberOf(const char* path, uint64_t* mount) {
  struct statx st;
  if (statx(AT_FDCWD, path, 0, STATX_INO | STATX_MNT_ID, &st) != 0) {
    return errno;
  }
  *mount = (st.stx_mask & STATX_MNT_ID) != 0
               ? st.stx_mnt_id
               : (uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
  return 0;
}

}  // namespace dos
