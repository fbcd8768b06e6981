#include "platform/posix/host_error.h"

#include <errno.h>

#include "platform/dos_error.h"

namespace dos {
namespace {

constexpr HostErrorCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},       {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound}, {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},   {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},       {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},        {EEXIST, kAccessDenied},
    {ENOTEMPTY, kAccessDenied},    {EISDIR, kAccessDenied},
    {EBUSY, kAccessDenied},        {ETXTBSY, kAccessDenied},
    {EAGAIN, kAccessDenied},       {EBADF, kInvalidHandle},
    {EXDEV, kNotSameDevice},       {ENOSPC, kDiskWriteError},
    {EFBIG, kDiskWriteError},      {EDQUOT, kDiskWriteError},
};

}  // namespace

int ErrorFromErrno(int host_errno, int fallback) {
  return host_errno < 0 ? fallback
                        : DosErrorOf(static_cast<uint32_t>(host_errno),
                                     kErrnoCodes, fallback);
}

int FolderError(int host_errno) {
  return host_errno == ENOENT || host_errno == ENOTDIR
             ? kPathNotFound
             : ErrorFromErrno(host_errno, kDiskReadError);
}

}  // namespace dos
