/*
 * Runs a table of errno values through ErrorFromErrno and compares each answer with the DOS error
 * number expected for it.
 */
#include "platform/posix/host_error.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "platform/dos_error.h"

namespace {

TEST(ErrorFromErrnoTest, MapsHostErrorsOntoDosNumbers) {
  // The two EIO rows differ only in the fallback, which shows it is passed through; ENOSPC with
  // 100 still gives kDiskWriteError, because a mapped value ignores it.
  const struct {
    int host;
    int fallback;
    int code;
  } cases[] = {
      {ENOENT, 100, dos::kFileNotFound},
      {ENOTDIR, 100, dos::kPathNotFound},
      {EMFILE, 100, dos::kTooManyOpenFiles},
      {ENFILE, 100, dos::kTooManyOpenFiles},
      {EACCES, 100, dos::kAccessDenied},
      {EPERM, 100, dos::kAccessDenied},
      {EROFS, 101, dos::kAccessDenied},
      {EEXIST, 101, dos::kAccessDenied},
      {EBADF, 100, dos::kInvalidHandle},
      {EXDEV, 101, dos::kNotSameDevice},
      {ENOSPC, 100, dos::kDiskWriteError},
      {EFBIG, 100, dos::kDiskWriteError},
      {EIO, 100, dos::kDiskReadError},
      {EIO, 101, dos::kDiskWriteError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::ErrorFromErrno(c.host, c.fallback), c.code) << c.host;
  }
}

}  // namespace
