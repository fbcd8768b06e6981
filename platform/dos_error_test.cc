#include "platform/dos_error.h"

#include <errno.h>

#include <gtest/gtest.h>

namespace {

TEST(ErrorMeaningTest, NamesEveryNumberTheProgramsReport) {
  const struct {
    int code;
    const char* meaning;
  } cases[] = {
      {2, "File not found"},    {3, "Path not found"},
      {4, "Too many open files"}, {5, "Access denied"},
      {6, "Invalid handle"},    {15, "Invalid drive"},
      {17, "Not same device"},  {18, "No more files"},
      {100, "Disk read error"}, {101, "Disk write error"},
      {103, "File not open"},   {1, "Error"},
      {0, "Error"},             {255, "Error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::ErrorMeaning(c.code), c.meaning) << c.code;
  }
}

TEST(ErrorFromErrnoTest, MapsHostErrorsOntoDosNumbers) {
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
