#include <errno.h>
#include <sys/stat.h>

#include "platform/posix/change_watch.h"

// POSIX has no change notification: no folder is ever watched, and the
// folder cache lists each folder afresh for each use, as it does on a file
// system whose notification cannot be trusted.
namespace dos {

int OpenChangeQueue() {
  errno = ENOSYS;
  return -1;
}

int OpenMountTable() {
  errno = ENOSYS;
  return -1;
}

bool NotifiesReliably(int) { return false; }

int WatchFolder(int, int) {
  errno = ENOSYS;
  return -1;
}

void EndWatch(int, int) {}

std::size_t LongestChange() { return 0; }

ssize_t ReadChanges(int, char*, std::size_t) {
  errno = ENOSYS;
  return -1;
}

bool NextChange(const char*, std::size_t, std::size_t*, FolderChange*) {
  return false;
}

// Without mount numbers a folder mounted over with another of the same
// device and inode number would pass; nothing is kept here to ask it of.
bool LeadsTo(const std::string& path, int fd) {
  struct stat named;
  struct stat open;
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace dos
