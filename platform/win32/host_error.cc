#include "platform/win32/host_error.h"

#include <windows.h>

#include "platform/dos_error.h"

namespace dos {
namespace {

constexpr HostErrorCode kWin32Codes[] = {
    {ERROR_FILE_NOT_FOUND, kFileNotFound},
    {ERROR_PATH_NOT_FOUND, kPathNotFound},
    {ERROR_INVALID_NAME, kPathNotFound},
    {ERROR_BAD_PATHNAME, kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, kPathNotFound},
    {ERROR_DIRECTORY, kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, kTooManyOpenFiles},
    {ERROR_SHARING_VIOLATION, kSharingViolation},
    {ERROR_ACCESS_DENIED, kAccessDenied},
    {ERROR_LOCK_VIOLATION, kAccessDenied},
    {ERROR_WRITE_PROTECT, kAccessDenied},
    {ERROR_ALREADY_EXISTS, kAccessDenied},
    {ERROR_DIR_NOT_EMPTY, kAccessDenied},
    {ERROR_CURRENT_DIRECTORY, kAccessDenied},
    {ERROR_FILE_EXISTS, kFileExists},
    {ERROR_INVALID_HANDLE, kInvalidHandle},
    {ERROR_INVALID_DRIVE, kInvalidDrive},
    {ERROR_NOT_SAME_DEVICE, kNotSameDevice},
    {ERROR_NOT_ENOUGH_MEMORY, kNotEnoughMemory},
    {ERROR_OUTOFMEMORY, kNotEnoughMemory},
    {ERROR_DISK_FULL, kDiskWriteError},
    {ERROR_HANDLE_DISK_FULL, kDiskWriteError},
};

}  // namespace

int ErrorFromWin32(uint32_t code, int fallback) {
  return DosErrorOf(code, kWin32Codes, fallback);
}

// Call it straight after the failure, since another Win32 call may overwrite the thread's error.
int LastError(int fallback) { return ErrorFromWin32(GetLastError(), fallback); }

}  // namespace dos
