// What the host tells of the file system and the mount an entry lies on,
// and the calls that only some hosts or file systems take. Linux names
// file systems by their kind (statfs magic numbers), keeps the FAT
// attribute byte of a vfat mount (its ioctls), numbers mounts (statx) and
// reads an attribute relative to an open folder; POSIX tells none of
// these, and the answers there are the cautious ones.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace dos {

struct FileSystemKind {
  // vfat: the FAT attribute byte is the entry's attributes.
  bool fat = false;
  // A change of an inode's extended attributes is stamped in its change
  // time by this kernel alone (a local disk or a RAM disk), so that stored
  // attributes may be remembered while the stamp stays.
  bool local_stamps = false;
  // A RAM disk: nothing on it outlasts a restart, so nothing needs a flush.
  bool in_memory = false;
  // An ext4 with its journal inside: data whose write-back has ended
  // before a rename is on the disk whenever the rename is.
  bool journal_keeps_order = false;
  // A journal or log takes a rename whole (XFS, Btrfs, or as above): the
  // disk cannot take the source's folder before the target's.
  bool renames_whole = false;
};

// The kind of file system the entry open as `fd` lies on, or, with `fd`
// -1, the one `path` names; false when the host cannot say.
bool KindOfFileSystem(int fd, const char* path, FileSystemKind* kind);

// The FAT attribute byte of the entry open as `fd` on a vfat mount; false
// where it cannot be had.
bool ReadFatAttributes(int fd, uint32_t* attr);
// Sets it: 0, or the host's errno.
int WriteFatAttributes(int fd, uint32_t attr);

// Reads the extended attribute `attribute` of the entry `name` of the
// folder open as `dir_fd`, as getxattr does for a path; -1 with errno
// ENOSYS where the host has no such call, and the whole path is to be used.
ssize_t GetAttributeAt(int dir_fd, const char* name, const char* attribute,
                       char* buffer, std::size_t size);

// The mount `path` lies on, as a number; where the host does not number
// mounts, the device stands in for it. 0, or the host's errno.
int MountNumberOf(const char* path, uint64_t* mount);

}  // namespace dos
