#include "platform/host_fs.h"

#include <windows.h>

#include "platform/dos_error.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {

bool HostEnv(std::string_view name, std::string* value) {
  const std::wstring wide = WideOf(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) {
    value->clear();
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  std::wstring out(n, L'\0');
  out.resize(GetEnvironmentVariableW(wide.c_str(), out.data(), n));
  *value = Utf8Of(out);
  return true;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
  out += name;
  return out;
}

bool IsHostFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int VolumeOf(const std::string& host, uint64_t* serial) {
  const HANDLE handle = CreateFileW(
      LongPath(host).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(kPathNotFound);
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!ok) return LastError(kPathNotFound);
  *serial = info.dwVolumeSerialNumber;
  return kOk;
}

int VolumeFreeBytes(const std::string& host_dir, uint64_t* bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(LongPath(JoinHost(host_dir, "")).c_str(),
                           &available, nullptr, nullptr)) {
    return kPathNotFound;
  }
  *bytes = available.QuadPart;
  return kOk;
}

}  // namespace dos
