#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "platform/posix/file_calls.h"

namespace dos {

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir,
                      const char* to) {
  return renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0 ? 0
                                                                      : errno;
}

void StartWriteBack(int fd) {
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int AwaitWriteBack(int fd) {
  return sync_file_range(fd, 0, 0,
                         SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                             SYNC_FILE_RANGE_WAIT_AFTER) == 0
             ? 0
             : errno;
}

}  // namespace dos
