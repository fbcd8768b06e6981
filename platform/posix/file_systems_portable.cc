#include <errno.h>
#include <sys/stat.h>

#include "platform/posix/file_systems.h"

// POSIX names no kind of file system, so every one is taken for the least
// it may be: no FAT attribute byte, stored attributes read again at each
// look, every file flushed, and a move across folders made in two steps.
namespace dos {

bool KindOfFileSystem(int fd, const char* path, FileSystemKind* kind) {
  struct stat st;
  if ((fd >= 0 ? fstat(fd, &st) : stat(path, &st)) != 0) return false;
  *kind = FileSystemKind();
  return true;
}

bool ReadFatAttributes(int, uint32_t*) { return false; }

int WriteFatAttributes(int, uint32_t) { return ENOTSUP; }

ssize_t GetAttributeAt(int, const char*, const char*, char*, std::size_t) {
  errno = ENOSYS;
  return -1;
}

int MountNumberOf(const char* path, uint64_t* mount) {
  struct stat st;
  if (stat(path, &st) != 0) return errno;
  *mount = static_cast<uint64_t>(st.st_dev);
  return 0;
}

}  // namespace dos
