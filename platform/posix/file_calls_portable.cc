#include <errno.h>
#include <unistd.h>

#include "platform/posix/file_calls.h"

namespace dos {

// POSIX has no rename that refuses a taken name. A second name made with
// link, then the old one dropped, would refuse it, but in two steps that a
// disk without a journal may keep in either order: a crash could leave the
// file under neither. So the caller checks that the name is free, and
// renames in one step; a name taken in the instant between is replaced.
int RenameNoReplaceAt(int, const char*, int, const char*) { return ENOSYS; }

void StartWriteBack(int) {}

int AwaitWriteBack(int fd) { return fdatasync(fd) == 0 ? 0 : errno; }

}  // namespace dos
