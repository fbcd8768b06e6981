/*
 * Sorts host errno values into a handful of DOS error numbers with one switch, and hands back the
 * caller's fallback for the rest.
 */
#include "platform/posix/host_error.h"

#include <errno.h>

#include "platform/dos_error.h"

namespace dos {

int ErrorFromErrno(int host_errno, int fallback) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWriteError;
    // EIO lands here, so a fallback of 100 comes back as 100 and 101 as 101.
    default:
      return fallback;
  }
}

}  // namespace dos
