#include "platform/win32/drive_map.h"

#include <windows.h>

#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

// The absolute, normalized form of a host path ("." and ".." folded, "/"
// turned into "\"), without a final separator but after a drive's root.
std::string FullHostPath(std::string_view path) {
  const std::wstring wide = WideOf(path);
  // With no buffer the call returns the length including the closing null, and the second call
  // returns it without, so the later resize drops the null.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::string(path);
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(got);
  std::string out = Utf8Of(full);
  while (out.size() > 3 && IsSeparator(out.back())) out.pop_back();
  return out;
}

std::string CurrentHostDir() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  dir.resize(GetCurrentDirectoryW(n, dir.data()));
  return FullHostPath(Utf8Of(dir));
}

bool RealDriveExists(char letter) {
  // Bit 0 stands for A, so 'C' tests bit 2. The letter must already be upper case and in A to Z,
  // which DriveRoot sees to.
  return (GetLogicalDrives() >> (letter - 'A') & 1) != 0;
}

// Splits `path` below `root` into its levels; false when outside.
bool LevelsBelow(const std::string& root, const std::string& path,
                 std::vector<std::string>* levels) {
  // Without its final separator, "C:\" becomes "C:", so the character after the base is the
  // separator in the root case too.
  std::string base = root;
  while (!base.empty() && IsSeparator(base.back())) base.pop_back();
  if (path.size() < base.size() ||
      !SameLetters(std::string_view(path).substr(0, base.size()), base)) {
    return false;
  }
  // The match must end at a level's edge: "C:\srvold" is not below "C:\srv".
  if (path.size() > base.size() && !IsSeparator(path[base.size()])) {
    return false;
  }
  const std::string_view rest = std::string_view(path).substr(base.size());
  levels->clear();
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    // Empty runs are skipped, among them the one before the leading separator: "\gate\SPOOL" gives
    // "gate" and "SPOOL".
    if (end > start) levels->emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

char DriveOfFull(const std::string& path, std::vector<std::string>* levels) {
  return DeepestDrive(path, LevelsBelow, levels);
}

bool Visible(const WIN32_FIND_DATAW& data) {
  const std::wstring_view name = data.cFileName;
  if (name == L"." || name == L"..") return false;
  // Folders are passed before the reparse test, since a link to a folder carries that attribute as
  // well.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  return (data.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

HostEntry EntryOf(const WIN32_FIND_DATAW& data) {
  return HostEntry{Utf8Of(data.cFileName), data.dwFileAttributes,
                   uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow,
                   uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 |
                       data.ftLastWriteTime.dwLowDateTime};
}

}  // namespace

bool IsFolder(const HostEntry& entry) {
  return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DriveRoot(char letter, std::string* root) {
  letter = UpperLetter(letter);
  if (letter < 'A' || letter > 'Z') return false;
  std::string value;
  if (HostEnv(std::string("TWDRIVE_") + letter, &value)) {
    if (value.empty()) return false;
    *root = FullHostPath(value);
    return true;
  }
  // Reached only when no variable is set for the letter, so a mapping hides the real drive of that
  // letter.
  if (!RealDriveExists(letter)) return false;
  *root = std::string{letter, ':', '\\'};
  return true;
}

char DriveOfHost(std::string_view host_path, std::vector<std::string>* levels) {
  if (host_path.empty()) return 0;
  return DriveOfFull(FullHostPath(host_path), levels);
}

char DriveOfCurrentDir(std::vector<std::string>* levels) {
  return DriveOfFull(CurrentHostDir(), levels);
}

namespace {

// The folder levels of a path, looked at as the host lists them.
class HostFolderLevels final : public FolderLevels {
 public:
  int LookUpFolder(const std::string& dir, std::string_view level,
                   std::string* host_name) override {
    HostEntry entry{};
    if (const int rc = LookUpEntry(dir, level, false, &entry); rc != kOk) {
      return rc;
    }
    if (!IsFolder(entry)) return kFileNotFound;
    *host_name = std::move(entry.name);
    return kOk;
  }
};

}  // namespace

int Locate(std::string_view dos_path, DosLocation* where, bool allow_missing) {
  const DosPathParts parts = SplitDosPath(dos_path);
  std::vector<std::string> levels;
  const char drive = StartingDrive(parts, &levels);
  std::string root;
  if (drive == 0 || !DriveRoot(drive, &root)) return kInvalidDrive;
  if (!IsHostFolder(root)) return kPathNotFound;
  HostFolderLevels folders;
  bool missing = false;
  return WalkDosPath(root, std::move(levels), parts, allow_missing, &folders,
                     where, &missing);
}

int LookUpName(const std::string& dir, std::string_view name, bool short_only,
               std::string* host_name, bool* folder) {
  HostEntry entry{};
  if (const int rc = LookUpEntry(dir, name, short_only, &entry); rc != kOk) {
    return rc;
  }
  *folder = IsFolder(entry);
  *host_name = std::move(entry.name);
  return kOk;
}

int LookUpEntry(const std::string& dir, std::string_view name, bool short_only,
                HostEntry* entry) {
  // Wildcards are refused here because the search call below would expand them and return some
  // other entry.
  if (name.empty() || HasWildcards(name) || (short_only && !IsShortName(name))) {
    return kFileNotFound;
  }
  WIN32_FIND_DATAW data;
  const HANDLE find =
      FindFirstFileExW(LongPath(JoinHost(dir, name)).c_str(),
                       FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                       0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
      return kFileNotFound;
    }
    return error == ERROR_PATH_NOT_FOUND ? kPathNotFound
                                         : ErrorFromWin32(error, kDiskReadError);
  }
  FindClose(find);
  // Windows also matches the 8.3 alias of a long name, and folds case
  // beyond ASCII; the DOS view does neither.
  HostEntry found = EntryOf(data);
  if (!Visible(data) || !SameLetters(found.name, name)) return kFileNotFound;
  *entry = std::move(found);
  return kOk;
}

int ListFolder(const std::string& dir,
               bool (*keep)(std::string_view name, const void* context),
               const void* context, std::vector<HostEntry>* entries) {
  entries->clear();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(
      LongPath(JoinHost(dir, "*")).c_str(), FindExInfoBasic, &data,
      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return kOk;
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
               ? kPathNotFound
               : ErrorFromWin32(error, kDiskReadError);
  }
  int rc = kOk;
  do {
    // In a do-while, continue still evaluates the condition, so the search moves on to the next
    // entry.
    if (!Visible(data)) continue;
    HostEntry entry = EntryOf(data);
    if (keep(entry.name, context)) entries->push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  // The last error is read before FindClose, which could change it. Entries gathered before a
  // failure stay in the list, so the caller must check the result.
  if (GetLastError() != ERROR_NO_MORE_FILES) rc = LastError(kDiskReadError);
  FindClose(find);
  return rc;
}

}  // namespace dos
