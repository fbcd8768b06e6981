#include "platform/dos_error.h"

#include <errno.h>

namespace dos {

std::string_view ErrorMeaning(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "Access denied";
    case kInvalidHandle: return "Invalid handle";
    case kInvalidDrive: return "Invalid drive";
    case kNotSameDevice: return "Not same device";
    case kNoMoreFiles: return "No more files";
    case kDiskReadError: return "Disk read error";
    case kDiskWriteError: return "Disk write error";
    case kFileNotOpen: return "File not open";
    default: return "Error";
  }
}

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
    default:
      return fallback;
  }
}

}  // namespace dos
