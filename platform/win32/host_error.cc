#include "platform/win32/host_error.h"

#include <windows.h>

#include "platform/dos_error.h"

namespace dos {

int ErrorFromWin32(uint32_t code, int fallback) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_SHARING_VIOLATION:
      return kSharingViolation;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CURRENT_DIRECTORY:
      return kAccessDenied;
    case ERROR_FILE_EXISTS:
      return kFileExists;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_INVALID_DRIVE:
      return kInvalidDrive;
    case ERROR_NOT_SAME_DEVICE:
      return kNotSameDevice;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kNotEnoughMemory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskWriteError;
    default:
      return fallback;
  }
}

int LastError(int fallback) { return ErrorFromWin32(GetLastError(), fallback); }

}  // namespace dos
