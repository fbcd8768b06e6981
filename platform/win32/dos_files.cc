#include "platform/dos_files.h"

#include <windows.h>
// The Win32 macro of that name would rename our own function.
#undef ReplaceFile

#include <algorithm>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/dos_search.h"
#include "platform/expanded_memory.h"
#include "platform/win32/drive_map.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {

struct SearchState {
  std::string host_dir;
  std::vector<std::string> pending;  // names still to visit
  std::size_t next = 0;
  uint8_t attr = 0;
  // A ranked search lists the folder as it is at each step and goes on
  // below the place it has reached.
  NameRank rank = nullptr;
  std::string wanted;
  bool placed = false;
  uint16_t place_rank = 0;
  std::string place_name;
};

// Each call here asks the host afresh: there is no queue of changes to look
// at, and a scope of one look changes nothing.
OneLookAtChanges::OneLookAtChanges() = default;
OneLookAtChanges::~OneLookAtChanges() = default;

Search::Search() = default;
Search::~Search() = default;
Search::Search(Search&&) noexcept = default;
Search& Search::operator=(Search&&) noexcept = default;

namespace {

constexpr uint8_t kKeptBits = kReadOnly | kHidden | kSystem | kArchive;

HANDLE Handle(const File& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

uint8_t DosAttributes(uint32_t attributes) {
  uint8_t attr = static_cast<uint8_t>(attributes & kKeptBits);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) attr |= kDirectory;
  return attr;
}

// The existing, visible entry a DOS name leads to, as a host path.
int FindExisting(std::string_view name, std::string* host,
                 HostEntry* entry = nullptr) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) return kPathNotFound;
  HostEntry own{};
  if (entry == nullptr) entry = &own;
  if (int rc = LookUpEntry(where.dir, where.name, true, entry); rc != kOk) {
    return rc;
  }
  *host = JoinHost(where.dir, entry->name);
  return kOk;
}

// The sharing a DOS open mode allows others. Moves and deletes of a file
// open elsewhere are left to the sharing bits too, as on the POSIX hosts a
// rename does not wait for readers.
DWORD ShareOf(uint8_t mode) {
  switch (mode & 0x70) {
    case kDenyAll:
      return 0;
    case kDenyWrite:
      return FILE_SHARE_READ | FILE_SHARE_DELETE;
    case kDenyRead:
      return FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    default:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
}

int OpenHost(const std::string& host, DWORD access, DWORD share,
             DWORD disposition, DWORD attributes, File* file) {
  const HANDLE handle =
      CreateFileW(LongPath(host).c_str(), access, share, nullptr, disposition,
                  attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(kAccessDenied);
  // Only a regular file opens: a device or a link in its place does not.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return kAccessDenied;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return kAccessDenied;
  }
  file->handle = reinterpret_cast<std::intptr_t>(handle);
  file->written = false;
  return kOk;
}

int SetHostAttributes(const std::string& host, uint8_t attr) {
  const DWORD attributes =
      (attr & kKeptBits) == 0 ? FILE_ATTRIBUTE_NORMAL : (attr & kKeptBits);
  // Wine keeps hidden and system beside the file, where an ordinary user
  // can no longer write once the file is read-only: those go first.
  const DWORD others = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (others != 0 && others != attributes &&
      !SetFileAttributesW(LongPath(host).c_str(), others)) {
    return LastError(kAccessDenied);
  }
  if (!SetFileAttributesW(LongPath(host).c_str(), attributes)) {
    return LastError(kAccessDenied);
  }
  return kOk;
}

// A file just created (or cut short) takes the attributes a DOS create
// gives it; the host not keeping them does not undo the create.
int FinishCreate(const std::string& host, uint8_t attr, File* created,
                 File* file) {
  SetHostAttributes(host, static_cast<uint8_t>(
                              (attr & (kReadOnly | kHidden | kSystem)) |
                              kArchive));
  *file = *created;
  return kOk;
}

// Flushes a file or folder by path; one gone meanwhile has nothing left to
// write. Folders that the file system cannot flush wait for nothing.
int FlushHost(const std::string& host, bool folder) {
  const HANDLE handle = CreateFileW(
      LongPath(host).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return kOk;
    }
    if (folder) return kOk;
    return ErrorFromWin32(error, kDiskWriteError);
  }
  int rc = kOk;
  if (!FlushFileBuffers(handle)) {
    const DWORD error = GetLastError();
    if (!folder || (error != ERROR_INVALID_FUNCTION &&
                    error != ERROR_ACCESS_DENIED)) {
      rc = ErrorFromWin32(error, kDiskWriteError);
    }
  }
  CloseHandle(handle);
  return rc;
}

// Makes `entry` the one found, unless the search's attributes leave it out.
bool Shows(Search* search, const HostEntry& entry) {
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const uint64_t now =
      uint64_t{now_time.dwHighDateTime} << 32 | now_time.dwLowDateTime;
  constexpr uint64_t kTicksPerSecond = 10000000;
  const int64_t age =
      now > entry.written
          ? static_cast<int64_t>((now - entry.written) / kTicksPerSecond)
          : 0;
  return ShowFound(entry.name, DosAttributes(entry.attributes),
                   search->state->attr, static_cast<int64_t>(entry.size), age,
                   &search->found);
}

bool KeepMatching(std::string_view name, const void* wanted) {
  return IsShortName(name) &&
         FitsTemplate(name, *static_cast<const std::string*>(wanted));
}

int FindNextRanked(Search* search) {
  SearchState& state = *search->state;
  while (true) {
    std::vector<HostEntry> entries;
    const int rc =
        ListFolder(state.host_dir, KeepMatching, &state.wanted, &entries);
    if (rc == kPathNotFound) return kNoMoreFiles;
    if (rc != kOk) return rc;
    // The next place: falling rank, names of one rank in byte order.
    const HostEntry* best = nullptr;
    uint16_t best_rank = 0;
    for (const HostEntry& entry : entries) {
      uint16_t rank = 0;
      if (!state.rank(entry.name, &rank)) continue;
      if (state.placed &&
          (rank > state.place_rank ||
           (rank == state.place_rank && entry.name <= state.place_name))) {
        continue;
      }
      if (best == nullptr || rank > best_rank ||
          (rank == best_rank && entry.name < best->name)) {
        best = &entry;
        best_rank = rank;
      }
    }
    if (best == nullptr) return kNoMoreFiles;
    state.placed = true;
    state.place_rank = best_rank;
    state.place_name = best->name;
    if (Shows(search, *best)) return kOk;
  }
}

}  // namespace

int FindFirst(std::string_view pattern, uint8_t attr, Search* search) {
  search->found = DirEntry();
  search->state = std::make_unique<SearchState>();
  SearchState& state = *search->state;
  state.attr = attr;
  DosLocation where;
  if (int rc = Locate(pattern, &where); rc != kOk) return rc;
  state.host_dir = where.dir;
  if (where.name.empty()) return kNoMoreFiles;
  if (IsShortName(where.name)) {
    HostEntry entry{};
    const int rc = LookUpEntry(where.dir, where.name, true, &entry);
    if (rc == kFileNotFound) return kNoMoreFiles;
    if (rc != kOk) return rc;
    return Shows(search, entry) ? kOk : kNoMoreFiles;
  }
  const std::string wanted = TemplateOf(where.name);
  std::vector<HostEntry> entries;
  if (int rc = ListFolder(where.dir, KeepMatching, &wanted, &entries);
      rc != kOk) {
    return rc;
  }
  for (const HostEntry& entry : entries) state.pending.push_back(entry.name);
  std::sort(state.pending.begin(), state.pending.end());
  return FindNext(search);
}

// Every call asks the host afresh here: nothing tells others' changes.
uint64_t OthersChanges(std::string_view) { return 0; }

int FindFirstRanked(std::string_view pattern, NameRank rank, Search* search) {
  search->found = DirEntry();
  search->state = std::make_unique<SearchState>();
  SearchState& state = *search->state;
  state.attr = kHidden | kSystem | kDirectory;
  state.rank = rank;
  DosLocation where;
  if (int rc = Locate(pattern, &where); rc != kOk) return rc;
  state.host_dir = where.dir;
  if (where.name.empty()) return kNoMoreFiles;
  state.wanted = TemplateOf(where.name);
  std::vector<HostEntry> entries;
  const auto none = [](std::string_view, const void*) { return false; };
  if (int rc = ListFolder(where.dir, none, nullptr, &entries); rc != kOk) {
    return rc;
  }
  return FindNext(search);
}

int FindNext(Search* search) {
  if (search->state == nullptr) return kNoMoreFiles;
  SearchState& state = *search->state;
  if (state.rank != nullptr) return FindNextRanked(search);
  while (state.next < state.pending.size()) {
    const std::string& name = state.pending[state.next++];
    HostEntry entry{};
    const int rc = LookUpEntry(state.host_dir, name, true, &entry);
    // A file that left meanwhile is simply not visited; one that cannot be
    // looked at ends the search rather than go unseen.
    if (rc == kFileNotFound) continue;
    if (rc != kOk) return rc;
    if (Shows(search, entry)) return kOk;
  }
  return kNoMoreFiles;
}

int OpenFile(std::string_view name, uint8_t mode, File* file) {
  const uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite || (mode & 0x70) > kDenyNone || (mode & 0x08)) {
    return kAccessDenied;
  }
  if (NamesEmsDevice(name)) {
    if (!EmsInstalled()) return kFileNotFound;
    // The device takes no data; the null device stands in for it.
    const HANDLE handle =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError(kAccessDenied);
    file->handle = reinterpret_cast<std::intptr_t>(handle);
    return kOk;
  }
  std::string host;
  HostEntry entry{};
  if (int rc = FindExisting(name, &host, &entry); rc != kOk) return rc;
  if (IsFolder(entry)) return kAccessDenied;
  // Whoever runs us (an administrator, Wine as root) may pass the host's
  // own check; DOS rules still hold.
  if (access != kOpenRead && (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
    return kAccessDenied;
  }
  const DWORD rights = access == kOpenRead    ? GENERIC_READ
                       : access == kOpenWrite ? GENERIC_WRITE
                                              : GENERIC_READ | GENERIC_WRITE;
  return OpenHost(host, rights, ShareOf(mode), OPEN_EXISTING, 0, file);
}

// A deny-all share mode keeps every other open out: nobody can ask.
bool WantedElsewhere(const File&) { return false; }

// Windows sees every open: a held file is always an open one.
HeldBy LastHeldBy() { return HeldBy::kOpen; }

// An open that shares nothing fails while any other handle is open.
int HeldElsewhere(std::string_view name) {
  std::string host;
  HostEntry entry{};
  if (FindExisting(name, &host, &entry) != kOk || IsFolder(entry)) return kOk;
  const HANDLE handle =
      CreateFileW(LongPath(host).c_str(), GENERIC_READ, 0, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return kOk;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? kSharingViolation : kOk;
}

int MakeFile(std::string_view name, uint8_t attr, File* file) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) return kPathNotFound;
  HostEntry entry{};
  File created;
  std::string host;
  const int looked = LookUpEntry(where.dir, where.name, true, &entry);
  if (looked != kOk && looked != kFileNotFound) return looked;
  if (looked == kOk) {
    host = JoinHost(where.dir, entry.name);
    if (IsFolder(entry) || (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
      return kAccessDenied;
    }
    // Cut short through the handle: a create over a hidden or system file
    // would need its attributes repeated.
    if (int rc = OpenHost(host, GENERIC_READ | GENERIC_WRITE,
                          ShareOf(kOpenReadWrite), OPEN_EXISTING, 0, &created);
        rc != kOk) {
      return rc == kFileNotFound ? rc : kAccessDenied;
    }
    if (!SetEndOfFile(Handle(created))) {
      const int rc = LastError(kDiskWriteError);
      CloseFile(&created);
      return rc;
    }
  } else {
    // A name outside 8.3 would vanish from every listing.
    if (!IsShortName(where.name)) return kPathNotFound;
    host = JoinHost(where.dir, where.name);
    if (int rc = OpenHost(host, GENERIC_READ | GENERIC_WRITE,
                          ShareOf(kOpenReadWrite), CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, &created);
        rc != kOk) {
      return rc == kFileExists ? kAccessDenied : rc;
    }
  }
  return FinishCreate(host, attr, &created, file);
}

namespace {

// The byte a taker locks, far past any data, as the POSIX side's sentinel.
constexpr DWORD kOwningByteHigh = 0x40000000u;
constexpr int kRetryMs = 20;

// Holds the open file alone until it is closed, waiting up to `wait_ms`
// while another handle holds it; 0 or 33.
int HoldAlone(HANDLE handle, int wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = kOwningByteHigh;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &at)) {
      return kOk;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return kOk;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return kLockViolation;
    const ULONGLONG left = deadline - now;
    Sleep(static_cast<DWORD>(left < kRetryMs ? left : kRetryMs));
  }
}

// Whether the name still leads to the open file: its holder may have erased
// it, or put another in its place, before letting go.
bool StillNamed(const File& file, const std::string& host) {
  BY_HANDLE_FILE_INFORMATION open;
  if (!GetFileInformationByHandle(Handle(file), &open)) return false;
  const HANDLE named = CreateFileW(
      LongPath(host).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(named, &info);
  CloseHandle(named);
  return known && info.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
         info.nFileIndexHigh == open.nFileIndexHigh &&
         info.nFileIndexLow == open.nFileIndexLow;
}

}  // namespace

int TakeOverFile(std::string_view name, uint8_t attr, int wait_ms, File* file) {
  // A holder that erases the file and another that makes it anew, again
  // and again, could keep a taker going round; it gives up after these.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    DosLocation where;
    if (int rc = Locate(name, &where); rc != kOk) return rc;
    if (where.name.empty()) return kPathNotFound;
    HostEntry entry{};
    File opened;
    std::string host;
    const int looked = LookUpEntry(where.dir, where.name, true, &entry);
    if (looked != kOk && looked != kFileNotFound) return looked;
    if (looked == kOk) {
      host = JoinHost(where.dir, entry.name);
      if (IsFolder(entry) || (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
        return kAccessDenied;
      }
      const int rc = OpenHost(host, GENERIC_READ | GENERIC_WRITE,
                              ShareOf(kOpenReadWrite), OPEN_EXISTING, 0,
                              &opened);
      // Erased meanwhile: made anew.
      if (rc == kFileNotFound) continue;
      if (rc != kOk) return kAccessDenied;
    } else {
      if (!IsShortName(where.name)) return kPathNotFound;
      host = JoinHost(where.dir, where.name);
      const int rc = OpenHost(host, GENERIC_READ | GENERIC_WRITE,
                              ShareOf(kOpenReadWrite), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, &opened);
      // Another taker made it meanwhile.
      if (rc == kFileExists) continue;
      if (rc != kOk) return rc;
    }
    if (int rc = HoldAlone(Handle(opened), wait_ms); rc != kOk) {
      CloseFile(&opened);
      return rc;
    }
    // The holder may have erased it before letting go: it is made anew.
    if (!StillNamed(opened, host)) {
      CloseFile(&opened);
      continue;
    }
    // Cut short only now that no other run has it.
    if (!SetEndOfFile(Handle(opened))) {
      const int rc = LastError(kDiskWriteError);
      CloseFile(&opened);
      return rc;
    }
    return FinishCreate(host, attr, &opened, file);
  }
  return kLockViolation;
}

int MakeNewFile(std::string_view name, uint8_t attr, File* file) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty() || !IsShortName(where.name)) return kPathNotFound;
  HostEntry entry{};
  if (const int rc = LookUpEntry(where.dir, where.name, true, &entry);
      rc != kFileNotFound) {
    return rc == kOk ? kFileExists : rc;
  }
  const std::string host = JoinHost(where.dir, where.name);
  File created;
  // An entry the view does not show (a link) still holds the name.
  if (int rc = OpenHost(host, GENERIC_READ | GENERIC_WRITE,
                        ShareOf(kOpenReadWrite), CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, &created);
      rc != kOk) {
    return rc;
  }
  return FinishCreate(host, attr, &created, file);
}

int ReadFile(File* file, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  if (!IsOpen(*file)) return kFileNotOpen;
  char* out = static_cast<char*>(buffer);
  while (*got < count) {
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(count - *got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(Handle(*file), out + *got, chunk, &n, nullptr)) {
      return LastError(kDiskReadError);
    }
    if (n == 0) break;
    *got += n;
  }
  return kOk;
}

int WriteFile(File* file, const void* data, std::size_t count,
              std::size_t* written) {
  *written = 0;
  if (!IsOpen(*file)) return kFileNotOpen;
  const char* in = static_cast<const char*>(data);
  while (*written < count) {
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(count - *written, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(Handle(*file), in + *written, chunk, &n, nullptr)) {
      // A handle opened only to read is no handle to write through.
      const DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED
                 ? kInvalidHandle
                 : ErrorFromWin32(error, kDiskWriteError);
    }
    if (n == 0) return kDiskWriteError;
    *written += n;
    file->written = true;
  }
  return kOk;
}

int SeekFile(File* file, int64_t offset) {
  if (!IsOpen(*file)) return kFileNotOpen;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(Handle(*file), to, nullptr, FILE_BEGIN)) {
    return LastError(kDiskReadError);
  }
  return kOk;
}

int CommitFile(File* file) {
  if (!IsOpen(*file)) return kFileNotOpen;
  if (!FlushFileBuffers(Handle(*file))) return LastError(kDiskWriteError);
  return kOk;
}

// Windows starts no write-back short of a flush: the later flush does it.
void StartWriteBack(File*) {}

int AtEndOfFile(File* file, bool* at_end) {
  if (!IsOpen(*file)) return kFileNotOpen;
  LARGE_INTEGER zero{};
  LARGE_INTEGER position;
  LARGE_INTEGER size;
  if (!SetFilePointerEx(Handle(*file), zero, &position, FILE_CURRENT) ||
      !GetFileSizeEx(Handle(*file), &size)) {
    return LastError(kDiskReadError);
  }
  *at_end = position.QuadPart >= size.QuadPart;
  return kOk;
}

int DuplicateFile(const File& file, File* copy) {
  if (!IsOpen(file)) return kFileNotOpen;
  HANDLE duplicate = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, Handle(file), self, &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastError(kTooManyOpenFiles);
  }
  copy->handle = reinterpret_cast<std::intptr_t>(duplicate);
  copy->written = file.written;
  return kOk;
}

int CloseFile(File* file) {
  if (!IsOpen(*file)) return kFileNotOpen;
  const bool closed = CloseHandle(Handle(*file));
  const int fallback = file->written ? kDiskWriteError : kDiskReadError;
  *file = File();
  return closed ? kOk : LastError(fallback);
}

namespace {

// Where a move within a drive goes: the host file `from` names, and the
// folder and 8.3 name `to` gives it. 0, or why no move can be made.
int LocateMove(std::string_view from, std::string_view to,
               std::string* source, DosLocation* target) {
  if (int rc = FindExisting(from, source); rc != kOk) return rc;
  if (int rc = SameDrive(from, to); rc != kOk) return rc;
  if (int rc = Locate(to, target); rc != kOk) return rc;
  return IsShortName(target->name) ? kOk : kPathNotFound;
}

}  // namespace

int RenameFile(std::string_view from, std::string_view to) {
  std::string source;
  DosLocation target;
  if (int rc = LocateMove(from, to, &source, &target); rc != kOk) return rc;
  HostEntry existing{};
  if (LookUpEntry(target.dir, target.name, false, &existing) == kOk) {
    return kAccessDenied;
  }
  const std::string host = JoinHost(target.dir, target.name);
  // Without MOVEFILE_REPLACE_EXISTING, an entry that appeared meanwhile
  // stays; without MOVEFILE_COPY_ALLOWED, nothing is copied across volumes.
  if (!MoveFileExW(LongPath(source).c_str(), LongPath(host).c_str(), 0)) {
    return LastError(kAccessDenied);
  }
  return kOk;
}

int ReplaceFile(std::string_view from, std::string_view to) {
  std::string source;
  DosLocation target;
  if (int rc = LocateMove(from, to, &source, &target); rc != kOk) return rc;
  HostEntry existing{};
  const int found = LookUpEntry(target.dir, target.name, false, &existing);
  if (found != kOk && found != kFileNotFound) return found;
  DWORD flags = 0;
  std::string host = JoinHost(target.dir, target.name);
  if (found == kOk) {
    if (IsFolder(existing) ||
        (existing.attributes & (FILE_ATTRIBUTE_READONLY |
                                FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM)) != 0) {
      return kAccessDenied;
    }
    host = JoinHost(target.dir, existing.name);
    flags = MOVEFILE_REPLACE_EXISTING;
  }
  // One move over the target: NTFS renames in one step, so no moment finds
  // the name empty.
  if (!MoveFileExW(LongPath(source).c_str(), LongPath(host).c_str(), flags)) {
    return LastError(kAccessDenied);
  }
  return kOk;
}

namespace {

// The last level of a DOS path, as Locate takes the path apart.
std::string_view LastLevel(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace

// A search and a rename: the host keeps the lookups of names itself.
int MoveOneFile(std::string_view from, std::string_view to, bool replace) {
  Search source;
  if (!IsShortName(LastLevel(from)) || FindFirst(from, 0, &source) != kOk) {
    return kFileNotFound;
  }
  const std::string found =
      std::string(from.substr(0, from.size() - LastLevel(from).size())) +
      source.found.name;
  if (LastLevel(to).empty()) {
    return RenameFile(found, std::string(to) + source.found.name);
  }
  if (replace) return ReplaceFile(found, to);
  Search target;
  const int taken = FindFirst(to, 0, &target);
  if (taken != kOk && taken != kNoMoreFiles) return taken;
  if (!IsShortName(LastLevel(to))) return kPathNotFound;
  if (taken == kOk) return kAccessDenied;
  return RenameFile(found, to);
}

int EraseFile(std::string_view name) {
  std::string host;
  HostEntry entry{};
  if (int rc = FindExisting(name, &host, &entry); rc != kOk) return rc;
  if (IsFolder(entry) || (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
    return kAccessDenied;
  }
  if (!DeleteFileW(LongPath(host).c_str())) return LastError(kAccessDenied);
  return kOk;
}

int GetAttributes(std::string_view name, uint8_t* attr) {
  std::string host;
  HostEntry entry{};
  if (int rc = FindExisting(name, &host, &entry); rc != kOk) return rc;
  *attr = DosAttributes(entry.attributes);
  return kOk;
}

int SetAttributes(std::string_view name, uint8_t attr) {
  if ((attr & ~kKeptBits) != 0) return kAccessDenied;
  std::string host;
  if (int rc = FindExisting(name, &host); rc != kOk) return rc;
  return SetHostAttributes(host, attr);
}

int MakeDirectory(std::string_view name) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) return kAccessDenied;
  if (HasWildcards(where.name)) return kPathNotFound;
  HostEntry existing{};
  if (LookUpEntry(where.dir, where.name, false, &existing) == kOk) {
    return kAccessDenied;
  }
  if (!CreateDirectoryW(LongPath(JoinHost(where.dir, where.name)).c_str(),
                        nullptr)) {
    return LastError(kAccessDenied);
  }
  return kOk;
}

int CommitDirectory(std::string_view name) {
  std::string host;
  if (int rc = FolderOf(name, &host); rc != kOk) return rc;
  return FlushHost(host, true);
}

int CommitFiles(const std::vector<std::string_view>& names) {
  int rc = kOk;
  std::vector<std::string> folders;
  for (const std::string_view name : names) {
    std::string host;
    HostEntry entry{};
    const int found = FindExisting(name, &host, &entry);
    // Another program took it: no longer ours to keep.
    if (found == kFileNotFound || found == kPathNotFound) continue;
    int flushed = found;
    if (found == kOk && (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // A read-only file is never opened for writing, nor was its data
      // written since it became read-only: its folder holds what changed.
      std::string folder = host.substr(0, host.find_last_of("\\/"));
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        flushed = FlushHost(folder, true);
        folders.push_back(std::move(folder));
      }
    } else if (found == kOk) {
      flushed = FlushHost(host, false);
    }
    if (rc == kOk) rc = flushed;
  }
  return rc;
}

// Windows has no wait for a file's write-back short of flushing it, nor a
// promise of order between flushes of different files: each step flushes.
bool KeepsOrder(std::string_view) { return false; }

bool MovesInTwoSteps(std::string_view) { return false; }

// A Windows volume is one file system mounted once; a folder mounted
// elsewhere as well is the same volume to a rename.
bool OneFileSystemTwoMounts(std::string_view, std::string_view) {
  return false;
}

}  // namespace dos
