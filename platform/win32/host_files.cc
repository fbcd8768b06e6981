#include "platform/host_files.h"

#include <windows.h>

#include "platform/dos_error.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

int VolumeOfEntry(const std::string& path, DWORD* serial) {
  const HANDLE handle = CreateFileW(
      LongPath(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(kFileNotFound);
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!ok) return LastError(kFileNotFound);
  *serial = info.dwVolumeSerialNumber;
  return kOk;
}

bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(
        content.size() > (1u << 20) ? (1u << 20) : content.size());
    if (!::WriteFile(file, content.data(), chunk, &n, nullptr)) return false;
    content.remove_prefix(n);
  }
  return true;
}

}  // namespace

int SameFileSystem(const std::string& a, const std::string& b, bool* same) {
  DWORD volume_a = 0;
  DWORD volume_b = 0;
  if (int rc = VolumeOfEntry(a, &volume_a); rc != kOk) return rc;
  if (int rc = VolumeOfEntry(b, &volume_b); rc != kOk) return rc;
  *same = volume_a == volume_b;
  return kOk;
}

int AttributeStoreOf(const std::string& path, AttributeStore* store) {
  if (GetFileAttributesW(LongPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return LastError(kFileNotFound);
  }
  *store = AttributeStore::kHostAttributes;
  return kOk;
}

std::string CallerName() {
  wchar_t name[257];
  DWORD size = sizeof name / sizeof name[0];
  if (!GetUserNameW(name, &size)) return "?";
  return Utf8Of(std::wstring_view(name, size > 0 ? size - 1 : 0));
}

// Windows grants by access lists that only the system evaluates for a
// user: the caller is asked by making and removing a file in each folder.
std::string WritableBy(const std::string& user,
                       const std::vector<std::string>& folders,
                       std::vector<std::string>* causes) {
  if (user != CallerName()) {
    return "only " + CallerName() + " itself can be asked here";
  }
  causes->clear();
  for (const std::string& folder : folders) {
    std::string probe = folder;
    if (!probe.empty() && probe.back() != '\\') probe += '\\';
    probe += "TWCFG.$$$";
    const HANDLE file = CreateFileW(
        LongPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      causes->emplace_back();
      continue;
    }
    const DWORD error = GetLastError();
    causes->push_back(error == ERROR_ACCESS_DENIED ? "Permission denied"
                      : error == ERROR_FILE_EXISTS
                          ? "a file TWCFG.$$$ is in the way"
                          : "Windows error " + std::to_string(error));
  }
  return {};
}

int ReplaceHostFile(const std::string& path, std::string_view content) {
  const std::wstring target = LongPath(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError(kFileNotFound);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kAccessDenied;

  // A dot name beside the old file: the same volume, so the move is a
  // rename, and no 8.3 name, so the converters never see it.
  const std::size_t slash = path.find_last_of("\\/");
  const std::string dir =
      slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  const std::wstring temp = LongPath(
      dir + "." + base + "." + std::to_string(GetCurrentProcessId()));
  const HANDLE file =
      CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(kDiskWriteError);
  bool ok = WriteAll(file, content) && FlushFileBuffers(file);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  // Windows refuses to replace a read-only file: the old one gives that
  // up just before the move, and the new one takes all it had.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_READONLY |
                                   FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE);
  if (ok && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ok = SetFileAttributesW(target.c_str(),
                            attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (!ok) error = GetLastError();
  }
  if (ok) {
    ok = MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
      error = GetLastError();
      SetFileAttributesW(target.c_str(), attributes);
    }
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    return ErrorFromWin32(error, kDiskWriteError);
  }
  SetFileAttributesW(target.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
  return kOk;
}

}  // namespace dos
