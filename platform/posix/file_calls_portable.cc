#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/file_calls.h"

namespace dos {

// A second name first, which POSIX refuses where the name is taken, then
// the old one dropped: for an instant the file has both, and a crash
// between the two leaves it so, and the same rename is refused then, as it
// is for any name that is taken. Where the file system makes no links (FAT,
// some network ones, any folder), the caller's check and rename it is.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir,
                      const char* to) {
  if (linkat(from_dir, from, to_dir, to, 0) != 0) {
    if (errno == EEXIST) return EEXIST;
    return errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK ||
                   errno == ENOSYS
               ? ENOSYS
               : errno;
  }
  if (unlinkat(from_dir, from, 0) == 0) return 0;
  const int error = errno;
  unlinkat(to_dir, to, 0);
  return error;
}

void StartWriteBack(int) {}

int AwaitWriteBack(int fd) { return fdatasync(fd) == 0 ? 0 : errno; }

}  // namespace dos
