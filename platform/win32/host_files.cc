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

// The host's words for the last error, without the closing full stop.
std::string LastErrorText() {
  const DWORD error = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0,
                 nullptr);
  std::string cause = text != nullptr ? Utf8Of(text) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r' ||
                            cause.back() == '.' || cause.back() == ' ')) {
    cause.pop_back();
  }
  return cause.empty() ? "error " + std::to_string(error) : cause;
}

}  // namespace

std::string CallerName() {
  wchar_t name[257] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetUserNameW(name, &size) || size == 0) return {};
  return Utf8Of(std::wstring_view(name, size - 1));
}

// Only the caller can be asked: Windows lends no other user's identity to
// a check without that user's password. For the caller, a hidden file of
// no 8.3 name is made in each folder and goes when it closes, so that
// every rule of the host (access lists, read-only volumes) has its say.
std::string WritableBy(const std::string& user,
                       const std::vector<std::string>& folders,
                       std::vector<std::string>* causes) {
  if (user != CallerName()) return "Windows checks only the user running it";
  causes->assign(folders.size(), std::string());
  const std::string probe = ".twprobe-" + std::to_string(GetCurrentProcessId());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::string path = folders[i];
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
      path += '\\';
    }
    const HANDLE file = CreateFileW(
        LongPath(path + probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      continue;
    }
    (*causes)[i] = LastErrorText();
  }
  return {};
}

std::string OpenableBy(const std::string& user,
                       const std::vector<std::string>& files,
                       std::vector<std::string>* causes) {
  if (user != CallerName()) return "Windows checks only the user running it";
  causes->assign(files.size(), std::string());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const HANDLE file = CreateFileW(
        LongPath(files[i]).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      continue;
    }
    (*causes)[i] = LastErrorText();
  }
  return {};
}

// Windows gives a file no one group to hand it to.
std::string GroupOf(const std::string&) { return {}; }

int SameFileSystem(const std::string& a, const std::string& b, bool* same) {
  DWORD volume_a = 0;
  DWORD volume_b = 0;
  if (int rc = VolumeOfEntry(a, &volume_a); rc != kOk) return rc;
  if (int rc = VolumeOfEntry(b, &volume_b); rc != kOk) return rc;
  *same = volume_a == volume_b;
  return kOk;
}

// A Windows volume is one mount to a rename, wherever it is mounted.
int SameMount(const std::string& a, const std::string& b, bool* same) {
  return SameFileSystem(a, b, same);
}

int AttributeStoreOf(const std::string& path, AttributeStore* store) {
  if (GetFileAttributesW(LongPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return LastError(kFileNotFound);
  }
  *store = AttributeStore::kHostAttributes;
  return kOk;
}

// Share modes, not leases, keep others' files from moving there.
int LeasesIn(const std::string&, bool* given) {
  *given = true;
  return kOk;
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
  // Wine keeps hidden and system beside the file, where an ordinary user
  // can no longer write once the file is read-only: those go first.
  if ((kept & FILE_ATTRIBUTE_READONLY) != 0 &&
      kept != FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(target.c_str(), kept & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  SetFileAttributesW(target.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
  return kOk;
}

}  // namespace dos
