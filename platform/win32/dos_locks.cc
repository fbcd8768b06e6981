#include "platform/dos_locks.h"

#include <windows.h>

#include <map>
#include <string>

#include "platform/dos_error.h"
#include "platform/win32/drive_map.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

// A lock is a byte-range lock on a file of the folder whose name is no 8.3
// name, so no DOS listing shows it; the host drops the lock when the
// handle closes or the process ends, however it ends. The handle is not
// inheritable. The file stays: removing it could race with a run opening
// it.
constexpr char kLockName[] = ".twlock";

HANDLE OpenLocked(const std::string& host, DWORD* error) {
  const HANDLE handle = CreateFileW(
      LongPath(JoinHost(host, kLockName)).c_str(),
      GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return handle;
  }
  OVERLAPPED at{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                 0, 1, 0, &at)) {
    *error = ERROR_SUCCESS;
    return handle;
  }
  *error = GetLastError();
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

struct Held {
  HANDLE handle;
  int count;
};

// Folders this process holds, by host path, so that a nested lock of one
// never waits for itself.
std::map<std::string, Held>& HeldFolders() {
  static std::map<std::string, Held> held;
  return held;
}

int FolderHost(std::string_view dir, std::string* host) {
  DosLocation where;
  if (int rc = Locate(dir, &where); rc != kOk) {
    return rc == kInvalidDrive ? kPathNotFound : rc;
  }
  if (where.name.empty()) {
    *host = where.dir;
    return kOk;
  }
  HostEntry entry{};
  if (LookUpEntry(where.dir, where.name, false, &entry) != kOk ||
      !IsFolder(entry)) {
    return kPathNotFound;
  }
  *host = JoinHost(where.dir, entry.name);
  return kOk;
}

}  // namespace

int LockFolder(std::string_view dir, int wait_ms, FolderLock* lock) {
  std::string host;
  if (int rc = FolderHost(dir, &host); rc != kOk) return rc;
  auto& held = HeldFolders();
  if (const auto it = held.find(host); it != held.end()) {
    ++it->second.count;
    lock->handle = reinterpret_cast<std::intptr_t>(it->second.handle);
    return kOk;
  }
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(
                                                    wait_ms < 0 ? 0 : wait_ms);
  while (true) {
    DWORD error = ERROR_SUCCESS;
    const HANDLE handle = OpenLocked(host, &error);
    if (handle != INVALID_HANDLE_VALUE) {
      held[host] = Held{handle, 1};
      lock->handle = reinterpret_cast<std::intptr_t>(handle);
      return kOk;
    }
    if (error == ERROR_PATH_NOT_FOUND) return kPathNotFound;
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_SHARING_VIOLATION) {
      return kNotSupported;
    }
    if (GetTickCount64() >= deadline) return kLockViolation;
    Sleep(20);
  }
}

void UnlockFolder(FolderLock* lock) {
  auto& held = HeldFolders();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (reinterpret_cast<std::intptr_t>(it->second.handle) != lock->handle) {
      continue;
    }
    if (--it->second.count == 0) {
      CloseHandle(it->second.handle);
      held.erase(it);
    }
    break;
  }
  lock->handle = kNoHandle;
}

}  // namespace dos
