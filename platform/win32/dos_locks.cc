#include "platform/dos_locks.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/dos_error.h"
#include "platform/win32/drive_map.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

// A lock is a named mutex of the whole machine, named after the folder's
// volume and file number, so that every path to the folder names one lock
// and nothing is left in the folder. The host hands a mutex whose holder
// ended, however it ended, to the next waiter. The handle is not
// inheritable.
struct Held {
  HANDLE mutex;
  int count;
};

// Folders this process holds, by lock name, so that a nested lock of one
// never waits for itself.
std::map<std::wstring, Held>& HeldFolders() {
  static std::map<std::wstring, Held> held;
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

int LockName(const std::string& host, std::wstring* name) {
  const HANDLE folder = CreateFileW(
      LongPath(host).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return kPathNotFound;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(folder, &info);
  CloseHandle(folder);
  if (!known) return kNotSupported;
  wchar_t text[80];
  std::swprintf(text, sizeof text / sizeof text[0],
                L"Global\\tw2fx-tw2uupc-folder-%08lx-%08lx%08lx",
                info.dwVolumeSerialNumber, info.nFileIndexHigh,
                info.nFileIndexLow);
  *name = text;
  return kOk;
}

}  // namespace

int LockFolder(std::string_view dir, int wait_ms, FolderLock* lock) {
  std::string host;
  if (int rc = FolderHost(dir, &host); rc != kOk) return rc;
  std::wstring name;
  if (int rc = LockName(host, &name); rc != kOk) return rc;
  auto& held = HeldFolders();
  if (const auto it = held.find(name); it != held.end()) {
    ++it->second.count;
    lock->handle = reinterpret_cast<std::intptr_t>(it->second.mutex);
    return kOk;
  }
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return kNotSupported;
  const DWORD waited = WaitForSingleObject(
      mutex, static_cast<DWORD>(wait_ms < 0 ? 0 : wait_ms));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? kLockViolation : kNotSupported;
  }
  held[name] = Held{mutex, 1};
  lock->handle = reinterpret_cast<std::intptr_t>(mutex);
  return kOk;
}

void UnlockFolder(FolderLock* lock) {
  auto& held = HeldFolders();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (reinterpret_cast<std::intptr_t>(it->second.mutex) != lock->handle) {
      continue;
    }
    if (--it->second.count == 0) {
      ReleaseMutex(it->second.mutex);
      CloseHandle(it->second.mutex);
      held.erase(it);
    }
    break;
  }
  lock->handle = kNoHandle;
}

}  // namespace dos
