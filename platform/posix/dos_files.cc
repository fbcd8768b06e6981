#include "platform/dos_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/dos_search.h"
#include "platform/expanded_memory.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/exclusive_open.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/file_systems.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/host_error.h"

namespace dos {

struct SearchState {
  HostDir host_dir;
  std::shared_ptr<CachedFolder> folder;
  // The folder open, when its listing is not held: what a search visits is
  // looked at relative to it.
  int dir_fd = -1;
  ~SearchState() {
    if (dir_fd >= 0) close(dir_fd);
  }
  int DirFd() const {
    if (folder != nullptr) return folder->Fd();
    return dir_fd >= 0 ? dir_fd : AT_FDCWD;
  }
  std::deque<CachedFolder::ShortName> pending;  // names still to visit
  uint8_t attr = 0;
  // A ranked search visits the folder as it is at each step, below the
  // place it has reached.
  NameRank rank = nullptr;
  std::string wanted{};
  bool placed = false;
  CachedFolder::RankedPlace place{};
};

Search::Search() = default;
Search::~Search() = default;
Search::Search(Search&&) noexcept = default;
Search& Search::operator=(Search&&) noexcept = default;

namespace {

// An entry found in a host folder: its whole path, and where the folder's
// state was at hand, the folder open and the entry's name in it, so that
// the calls that use the entry walk no path again.
struct Found {
  // Empty where the folder is at hand: the calls relative to it need no
  // path.
  std::string path;
  HostDir dir;
  std::string name;
  std::shared_ptr<CachedFolder> folder;
  // A regular file, through whose name no path leads.
  bool file = false;
  int DirFd() const { return folder != nullptr ? folder->Fd() : AT_FDCWD; }
  // What a call relative to DirFd() names.
  const char* At() const {
    return (folder != nullptr ? name : path).c_str();
  }
};

// The existing, visible entry a located DOS name leads to, and its stat():
// with `kind_only`, one that tells what the entry is and its attributes
// alone (LookUpEntry).
int FindLocated(DosLocation where, Found* found, struct stat* st = nullptr,
                bool kind_only = false) {
  if (where.name.empty()) return kPathNotFound;
  struct stat own;
  if (st == nullptr) st = &own;
  if (const int rc = LookUpEntry(where.dir, where.name, true, &found->name, st,
                                 &found->folder, kind_only);
      rc != kOk) {
    return rc;
  }
  found->file = S_ISREG(st->st_mode);
  if (found->folder == nullptr) found->path = JoinHost(where.dir, found->name);
  found->dir = std::move(where.dir);
  return kOk;
}

// The existing, visible entry a DOS name leads to, and its stat().
int FindExisting(std::string_view name, Found* found,
                 struct stat* st = nullptr, bool kind_only = false) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  return FindLocated(std::move(where), found, st, kind_only);
}

// What an entry is and its attributes are all that moving, erasing and
// reading attributes ask of it.
constexpr bool kKindOnly = true;

// The attributes of the entry `name` of `host_dir`, open as `dir_fd`,
// stat()ed as `st`; `folder`, where at hand, may remember them.
uint8_t EntryAttributes(const CachedFolder* folder, int dir_fd,
                        const std::string& host_dir, const std::string& name,
                        const struct stat& st) {
  return folder != nullptr
             ? SeenOrReadAttributes(*folder, dir_fd, host_dir, name, st)
             : ReadAttributesAt(dir_fd, host_dir, name, st);
}

uint8_t AttributesOf(const Found& found, const struct stat& st) {
  return found.folder != nullptr
             ? EntryAttributes(found.folder.get(), found.DirFd(), found.dir,
                               found.name, st)
             : ReadAttributes(found.path, st);
}

// A handle here is a file descriptor.
int Fd(const File& file) { return static_cast<int>(file.handle); }

// Read-only has two signs, as Samba keeps it: the owner's write bit
// cleared, or the bit in the stored attributes.
bool IsReadOnly(const Found& found, const struct stat& st) {
  return (AttributesOf(found, st) & kReadOnly) != 0;
}

// Opens a regular file only, never through a link, and without waiting: a
// FIFO or a device that took the place of a listed file is not opened.
// `at` is relative to the folder open as `dir_fd`, or AT_FDCWD. `opened`,
// when given, receives the open file's stat().
int OpenRegular(int dir_fd, const char* at, int flags, File* file,
                struct stat* opened = nullptr) {
  // Reading a job leaves its access time as it was, where the host lets
  // us (the file's owner, or root): a dry run changes no time at all.
  const int base = flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = openat(dir_fd, at, base | O_NOATIME, 0666);
  if (fd < 0 && errno == EPERM) fd = openat(dir_fd, at, base, 0666);
  if (fd < 0) return ErrorFromErrno(errno, kAccessDenied);
  struct stat own;
  struct stat& st = opened != nullptr ? *opened : own;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  file->handle = fd;
  return kOk;
}

// Makes the entry `name` of the host folder `host_dir`, open as `dir_fd`
// (or AT_FDCWD), stat()ed as `st`, the one found, unless the attributes
// searched for (`searched`) leave it out. `folder`, where at hand, is the
// folder's state.
bool Shows(Search* search, const std::string& host_dir, uint8_t searched,
           const CachedFolder* folder, int dir_fd, const std::string& name,
           const struct stat& st) {
  const uint8_t attr = EntryAttributes(folder, dir_fd, host_dir, name, st);
  return ShowFound(name, attr, searched, st.st_size,
                   static_cast<int64_t>(time(nullptr) - st.st_mtime),
                   &search->found);
}

// A run as root (from cron, or by hand) gives what it creates the owner
// and group of the folder it lands in, so that the spool stays its owner's
// and the gateway's user can still change and delete those jobs. A file
// system that keeps no owners of its own (vfat) gives them the mount's
// owner already, and where the change is refused the entry stays as made:
// false then. `made` is the new entry's stat(); `state`, where at hand,
// the folder's, which knows its owner.
bool TakeFolderOwner(int fd, const std::string& folder, CachedFolder* state,
                     const struct stat& made) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (state != nullptr) {
    if (!state->Owner(&uid, &gid)) return false;
  } else {
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0) return false;
    uid = dir.st_uid;
    gid = dir.st_gid;
  }
  // Whoever runs, an entry that has the folder's owner already is done.
  if (uid == made.st_uid && gid == made.st_gid) return true;
  if (geteuid() != 0) return true;
  return fchown(fd, uid, gid) == 0;
}

// Makes a file just created (or opened to be cut short) ours: it takes the
// sharing claim and the attributes a DOS create gives it. `made` is its
// stat() as opened; `fresh` says we made it just now, so that it holds no
// stored attributes yet.
int FinishCreate(const std::string& host, uint8_t attr, bool truncate,
                 bool fresh, const struct stat& made, File* created,
                 File* file) {
  // No look can have seen a file just made: looks at its name went when
  // it was made. One made anew takes new attributes.
  if (!fresh) {
    NoteOwnWrite();
    ForgetLooks(std::string_view(host).substr(host.rfind('/') + 1));
  }
  // Its recent change is this run's own, not a writer's still at work.
  NoteOwnFile(made.st_dev, made.st_ino);
  // A file that another program of ours holds to itself is not cut short.
  if (ClaimSharing(Fd(*created), kOpenReadWrite) != kOk) {
    CloseLocked(Fd(*created));
    return kAccessDenied;
  }
  if (truncate && ftruncate(Fd(*created), 0) != 0) {
    const int error = errno;
    CloseLocked(Fd(*created));
    return ErrorFromErrno(error, kDiskWriteError);
  }
  // The file is there and open; attributes the host cannot keep do not
  // undo that.
  WriteAttributesOf(
      Fd(*created), host,
      static_cast<uint8_t>((attr & (kReadOnly | kHidden | kSystem)) | kArchive),
      fresh, &made);
  *file = *created;
  return kOk;
}

// A place for a new entry: the host folder and the name, and the folder
// open where its state was at hand.
struct Place {
  HostDir dir;
  std::string name;
  std::shared_ptr<CachedFolder> folder;
  int DirFd() const { return folder != nullptr ? folder->Fd() : AT_FDCWD; }
  std::string At() const {
    return folder != nullptr ? name : JoinHost(dir, name);
  }
};

HeldBy last_held_by = HeldBy::kOpen;

// The lease that keeps every other open of a file away from before its
// rename until the rename is made: a file still being written never moves.
struct SourceLease {
  MoveLease lease;
  SourceLease() = default;
  SourceLease(const SourceLease&) = delete;
  SourceLease& operator=(const SourceLease&) = delete;
  ~SourceLease() { EndLease(&lease); }
  // 0, or 32 for a file another program holds or asks for.
  int Take(const Found& from) {
    if (!from.file) return kOk;
    return LeaseToMove(from.DirFd(), from.At(), &lease, &last_held_by);
  }
  // Asked last, just before the rename: an open that came meanwhile goes
  // ahead on the file where it still lies. The moment between this and
  // the rename stays.
  int Still() {
    const int rc = StillLeased(&lease);
    if (rc != kOk) last_held_by = HeldBy::kOpen;
    return rc;
  }
  // The rename is made.
  void Moved() const { NoteMoved(lease); }
};

// A rename made: both folders know it at once.
int Renamed(const Found& from, const std::string& to_dir,
            const std::string& to_name, bool linked = false) {
  NoteOwnRename(from.dir, from.name, to_dir, to_name, from.file, linked);
  return kOk;
}

// Whether a rename to another folder on the file system of the host folder
// `dir` can outlast a crash as half of itself: there the file first takes
// its new name, which is put on the disk, and only then loses its old one.
bool TwoStepMovesIn(const std::string& dir);

// Puts the entries of the host folder `dir`, open as `fd` (or AT_FDCWD), on
// the disk. Some file systems cannot flush a folder; nothing waits there.
int FlushFolder(int fd, const std::string& dir) {
  int own = -1;
  if (fd == AT_FDCWD) {
    own = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return ErrorFromErrno(errno, kAccessDenied);
    fd = own;
  }
  const int rc = fsync(fd) == 0 || errno == EINVAL
                     ? kOk
                     : ErrorFromErrno(errno, kDiskWriteError);
  if (own >= 0) close(own);
  return rc;
}

// Whether the entry `at` of the folder `fd` is the very file `from` names.
bool SameFile(const Found& from, int fd, const char* at) {
  struct stat a;
  struct stat b;
  return fstatat(from.DirFd(), from.At(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstatat(fd, at, &b, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The second step of a move in two steps: once the new name is on the
// disk, the old one goes. Where either fails and `undo`, the new name goes
// again, so that the file stays where it was; an old name that another
// program took away meanwhile leaves the file its new one alone.
int DropOldName(const Found& from, const Place& to, int to_fd,
                const char* to_at, bool undo) {
  int rc = FlushFolder(to_fd, to.dir);
  if (rc == kOk && unlinkat(from.DirFd(), from.At(), 0) != 0 &&
      errno != ENOENT) {
    rc = ErrorFromErrno(errno, kAccessDenied);
  }
  if (rc == kOk) return Renamed(from, to.dir, to.name, true);
  if (undo) unlinkat(to_fd, to_at, 0);
  return rc;
}

// A target that holds the very file of the source is a move cut short
// between its two steps: it is finished. 5 for any other entry there.
int FinishCutShort(const Found& from, const Place& to, int to_fd,
                   const char* to_at) {
  if (!SameFile(from, to_fd, to_at)) return kAccessDenied;
  return DropOldName(from, to, to_fd, to_at, false);
}

// Renames without replacing an entry that appears meanwhile, where the file
// system can promise that. To another folder where a rename could outlast
// a crash as half of itself, the file is linked under its new name, that
// folder flushed, and only then the old name removed: a crash leaves the
// file in one folder or both, never in neither. A file system that gives a
// file no second name (FAT) takes the rename, its target's folder flushed
// at once.
int RenameNoReplace(const Found& from, const Place& to) {
  // Where the folder is at hand its entry's name is all a call needs.
  const std::string joined =
      to.folder != nullptr ? std::string() : JoinHost(to.dir, to.name);
  const char* const to_at =
      to.folder != nullptr ? to.name.c_str() : joined.c_str();
  SourceLease lease;
  if (const int rc = lease.Take(from); rc != kOk) return rc;
  if (const int rc = lease.Still(); rc != kOk) return rc;
  const bool two_steps = !(from.dir == to.dir) && TwoStepMovesIn(to.dir);
  if (two_steps) {
    if (linkat(from.DirFd(), from.At(), to.DirFd(), to_at, 0) == 0) {
      const int rc = DropOldName(from, to, to.DirFd(), to_at, true);
      if (rc == kOk) lease.Moved();
      return rc;
    }
    if (errno == EEXIST) return FinishCutShort(from, to, to.DirFd(), to_at);
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
      return ErrorFromErrno(errno, kAccessDenied);
    }
  }
  const auto renamed = [&] {
    lease.Moved();
    if (two_steps) FlushFolder(to.DirFd(), to.dir);
    return Renamed(from, to.dir, to.name);
  };
  const int error = RenameNoReplaceAt(from.DirFd(), from.At(), to.DirFd(),
                                      to_at);
  if (error == 0) return renamed();
  if (error != EINVAL && error != ENOSYS) {
    return ErrorFromErrno(error, kAccessDenied);
  }
  struct stat st;
  if (fstatat(to.DirFd(), to_at, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return kAccessDenied;
  }
  if (const int rc = lease.Still(); rc != kOk) return rc;
  if (renameat(from.DirFd(), from.At(), to.DirFd(), to_at) == 0) {
    return renamed();
  }
  return ErrorFromErrno(errno, kAccessDenied);
}

}  // namespace

uint64_t OthersChanges(std::string_view folder) {
  const OneLookAtChanges look;
  std::string host;
  if (FolderOf(folder, &host) != kOk) return 0;
  return OthersMarkOf(host);
}

int FindFirst(std::string_view pattern, uint8_t attr, Search* search) {
  const OneLookAtChanges look;
  search->found = DirEntry();
  search->state.reset();
  DosLocation where;
  if (int rc = Locate(pattern, &where); rc != kOk) return rc;
  if (where.name.empty()) return kNoMoreFiles;
  // A plain 8.3 name matches only its own case variants, and of those the
  // search shows the one every other call resolves the name to. Nothing is
  // left to visit after it, so the search keeps no state.
  if (IsShortName(where.name)) {
    std::string host_name;
    struct stat st;
    std::shared_ptr<CachedFolder> folder;
    const int rc =
        LookUpEntry(where.dir, where.name, true, &host_name, &st, &folder);
    // The folder was listed to say so.
    if (rc == kFileNotFound) return kNoMoreFiles;
    if (rc != kOk) return rc;
    const int dir_fd = folder != nullptr ? folder->Fd() : AT_FDCWD;
    return Shows(search, where.dir, attr, folder.get(), dir_fd, host_name,
                 st)
               ? kOk
               : kNoMoreFiles;
  }
  std::shared_ptr<CachedFolder> folder;
  if (int rc = CurrentFolder(where.dir, &folder); rc != kOk) return rc;
  // The names to visit are made in their place: a deque moved allocates.
  search->state.reset(new SearchState{
      .host_dir = std::move(where.dir),
      .folder = folder,
      .pending = folder->Matching(TemplateOf(where.name)),
      .attr = attr,
  });
  SearchState& state = *search->state;
  // A listing made for this search alone is not held while it runs; the
  // folder stays open for looks relative to it.
  if (!state.folder->Kept()) {
    state.dir_fd = fcntl(state.folder->Fd(), F_DUPFD_CLOEXEC, 0);
    state.folder.reset();
  }
  return FindNext(search);
}

int FindFirstRanked(std::string_view pattern, NameRank rank, Search* search) {
  const OneLookAtChanges look;
  search->found = DirEntry();
  search->state = std::make_unique<SearchState>();
  SearchState& state = *search->state;
  state.rank = rank;
  DosLocation where;
  if (int rc = Locate(pattern, &where); rc != kOk) return rc;
  state.host_dir = where.dir;
  if (where.name.empty()) return kNoMoreFiles;
  state.wanted = TemplateOf(where.name);
  if (int rc = CurrentFolder(where.dir, &state.folder); rc != kOk) return rc;
  return FindNext(search);
}

namespace {

int FindNextRanked(Search* search) {
  SearchState& state = *search->state;
  while (true) {
    // After the first step, the folder as it is now.
    if (state.placed || state.folder == nullptr) {
      const int rc = CurrentFolder(state.host_dir, &state.folder);
      if (rc == kPathNotFound) return kNoMoreFiles;
      if (rc != kOk) return rc;
    }
    CachedFolder::RankedPlace next;
    if (!state.folder->NextRanked(state.wanted, state.rank,
                                  state.placed ? &state.place : nullptr,
                                  &next)) {
      return kNoMoreFiles;
    }
    state.place = std::move(next);
    state.placed = true;
    // Whether the entry is still there, and a file or a folder.
    struct stat st;
    const bool seen = ViewStatAt(state.folder->Fd(), state.place.name, &st);
    const int error = errno;
    // A listing made for one step is not held until the next.
    if (!state.folder->Kept()) state.folder.reset();
    if (seen) {
      search->found.name = state.place.name;
      search->found.attr = S_ISDIR(st.st_mode) ? kDirectory : 0;
      return kOk;
    }
    if (error != ENOENT) return ErrorFromErrno(error, kDiskReadError);
  }
}

}  // namespace

int FindNext(Search* search) {
  const OneLookAtChanges look;
  if (search->state == nullptr) return kNoMoreFiles;
  SearchState& state = *search->state;
  if (state.rank != nullptr) return FindNextRanked(search);
  while (!state.pending.empty()) {
    const std::string name = state.pending.front().Text();
    state.pending.pop_front();
    // Where the folder's state is kept, a name it no longer holds has left
    // (a job's file we moved away): nothing is there to look at.
    if (KnownToHaveLeft(state.host_dir, name)) continue;
    struct stat st;
    const int dir_fd = state.DirFd();
    const bool seen = dir_fd != AT_FDCWD
                          ? ViewStatAt(dir_fd, name, &st)
                          : ViewStat(JoinHost(state.host_dir, name), &st);
    if (!seen) {
      // A file that left meanwhile is simply not visited; one that cannot
      // be looked at ends the search rather than go unseen.
      if (errno == ENOENT) continue;
      return ErrorFromErrno(errno, kDiskReadError);
    }
    if (Shows(search, state.host_dir, state.attr, state.folder.get(), dir_fd,
              name, st)) {
      RememberLook(state.host_dir, name, st, search->found.attr);
      return kOk;
    }
  }
  return kNoMoreFiles;
}

int OpenFile(std::string_view name, uint8_t mode, File* file) {
  const OneLookAtChanges look;
  // Bit 7 (keep the handle from children) holds for every handle here.
  const uint8_t access = mode & 0x07;
  if (access > kOpenReadWrite || (mode & 0x70) > kDenyNone || (mode & 0x08)) {
    return kAccessDenied;
  }
  if (NamesEmsDevice(name)) {
    if (!EmsInstalled()) return kFileNotFound;
    // The device takes no data; the null device stands in for it.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno, kAccessDenied);
    file->handle = fd;
    return kOk;
  }
  Found found;
  struct stat st;
  if (int rc = FindExisting(name, &found, &st); rc != kOk) return rc;
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // Root passes the host's permission checks; DOS rules still hold.
  if (access != kOpenRead && IsReadOnly(found, st)) return kAccessDenied;
  // A write-only handle is opened for reading too, so that it can take the
  // shared locks its sharing mode needs.
  const int flags = access == kOpenRead ? O_RDONLY : O_RDWR;
  File opened;
  int rc = OpenRegular(found.DirFd(), found.At(), flags, &opened);
  if (rc == kAccessDenied && access == kOpenWrite) {
    rc = OpenRegular(found.DirFd(), found.At(), O_WRONLY, &opened);
  }
  if (rc != kOk) return rc;
  if (ClaimSharing(Fd(opened), mode, &opened.leased) != kOk) {
    CloseLocked(Fd(opened));
    return kAccessDenied;
  }
  *file = std::move(opened);
  return kOk;
}

bool WantedElsewhere(const File& file) {
  return file.leased && LeaseBroken(Fd(file));
}

HeldBy LastHeldBy() { return last_held_by; }

int HeldElsewhere(std::string_view name) {
  const OneLookAtChanges look;
  Found found;
  if (FindExisting(name, &found, nullptr, kKindOnly) != kOk || !found.file) {
    return kOk;
  }
  MoveLease lease;
  const int rc = LeaseToMove(found.DirFd(), found.At(), &lease, &last_held_by);
  EndLease(&lease);
  return rc;
}

namespace {

// Opens for reading and writing the file a DOS name leads to, creating it
// when there is none (`*existed` says which), as a DOS create does: never a
// folder or a read-only file, nor a new name outside 8.3. `made` receives
// the file's stat() as opened.
int OpenToCreate(std::string_view name, std::string* host, bool* existed,
                 File* created, struct stat* made) {
  *existed = false;
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) return kPathNotFound;
  Found found;
  struct stat st;
  *existed = FindEntry(where.dir, where.name, true, &found.name, &st,
                       &found.folder);
  if (*existed) {
    found.path = JoinHost(where.dir, found.name);
    found.dir = where.dir;
    *host = found.path;
    if (S_ISDIR(st.st_mode) || IsReadOnly(found, st)) return kAccessDenied;
    return OpenRegular(found.DirFd(), found.At(), O_RDWR, created, made);
  }
  // A name outside 8.3 would vanish from every listing.
  if (!IsShortName(where.name)) return kPathNotFound;
  *host = JoinHost(where.dir, where.name);
  const Place place{where.dir, where.name, std::move(found.folder)};
  if (int rc = OpenRegular(place.DirFd(), place.At().c_str(),
                           O_RDWR | O_CREAT | O_EXCL, created, made);
      rc != kOk) {
    return rc;
  }
  NoteOwnChange(where.dir, where.name, true, true);
  TakeFolderOwner(Fd(*created), where.dir, place.folder.get(), *made);
  return kOk;
}

enum class Named { kStill, kGone, kUnknown };

// Whether the name still leads to the open file: its holder may have erased
// it, or put another in its place, before letting go.
Named StillNamed(const File& file, const std::string& host) {
  struct stat open;
  struct stat named;
  if (fstat(Fd(file), &open) != 0) return Named::kUnknown;
  if (lstat(host.c_str(), &named) != 0) {
    return errno == ENOENT ? Named::kGone : Named::kUnknown;
  }
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino
             ? Named::kStill
             : Named::kGone;
}

// A holder that erases the file and another that makes it anew, again and
// again, could keep a taker going round; it gives up after these.
constexpr int kTakeOverAttempts = 8;

}  // namespace

int MakeFile(std::string_view name, uint8_t attr, File* file) {
  const OneLookAtChanges look;
  std::string host;
  bool exists = false;
  File created;
  struct stat made;
  if (int rc = OpenToCreate(name, &host, &exists, &created, &made);
      rc != kOk) {
    return rc;
  }
  return FinishCreate(host, attr, exists, !exists, made, &created, file);
}

int TakeOverFile(std::string_view name, uint8_t attr, int wait_ms, File* file) {
  const OneLookAtChanges look;
  for (int attempt = 0; attempt < kTakeOverAttempts; ++attempt) {
    std::string host;
    bool existed = false;
    File opened;
    struct stat made;
    if (int rc = OpenToCreate(name, &host, &existed, &opened, &made);
        rc != kOk) {
      // Another taker made it meanwhile.
      if (!existed && errno == EEXIST) continue;
      return rc;
    }
    if (int rc = HoldAlone(Fd(opened), wait_ms); rc != kOk) {
      CloseLocked(Fd(opened));
      return rc;
    }
    const Named named = StillNamed(opened, host);
    if (named == Named::kStill) {
      return FinishCreate(host, attr, true, !existed, made, &opened, file);
    }
    CloseLocked(Fd(opened));
    if (named == Named::kUnknown) return kAccessDenied;
  }
  return kLockViolation;
}

int MakeNewFile(std::string_view name, uint8_t attr, File* file) {
  const OneLookAtChanges look;
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty() || !IsShortName(where.name)) return kPathNotFound;
  Place place{where.dir, where.name, nullptr};
  std::string host_name;
  if (const int rc = LookUpEntry(where.dir, where.name, true, &host_name,
                                 nullptr, &place.folder);
      rc != kFileNotFound) {
    return rc == kOk ? kFileExists : rc;
  }
  const std::string host = JoinHost(where.dir, where.name);
  File created;
  struct stat made;
  // An entry the view does not show (a link, a FIFO) still holds the name.
  if (int rc = OpenRegular(place.DirFd(), place.At().c_str(),
                           O_RDWR | O_CREAT | O_EXCL, &created, &made);
      rc != kOk) {
    return errno == EEXIST ? kFileExists : rc;
  }
  NoteOwnChange(where.dir, where.name, true, true);
  TakeFolderOwner(Fd(created), where.dir, place.folder.get(), made);
  if (int rc = FinishCreate(host, attr, false, true, made, &created, file);
      rc != kOk) {
    return rc;
  }
  // A file made as an ordinary one, of a mode left as it was made, is what
  // a look at it would find: a batch of them is renamed looks later.
  if ((attr & (kReadOnly | kHidden | kSystem)) == 0 &&
      (made.st_mode & S_IWUSR) != 0) {
    RememberLook(where.dir, where.name, made, kArchive);
  }
  return kOk;
}

int ReadFile(File* file, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  if (!IsOpen(*file)) return kFileNotOpen;
  // Every file opened here is a regular file (or the null device), whose
  // read comes short only at its end: asking again would only find it.
  while (true) {
    const ssize_t n = read(Fd(*file), buffer, count);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return kOk;
    }
    if (errno != EINTR) return ErrorFromErrno(errno, kDiskReadError);
  }
}

int WriteFile(File* file, const void* data, std::size_t count,
              std::size_t* written) {
  *written = 0;
  if (!IsOpen(*file)) return kFileNotOpen;
  const char* in = static_cast<const char*>(data);
  while (*written < count) {
    const ssize_t n = write(Fd(*file), in + *written, count - *written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, kDiskWriteError);
    }
    if (n == 0) return kDiskWriteError;
    *written += static_cast<std::size_t>(n);
    file->written = true;
  }
  NoteOwnWrite();
  return kOk;
}

int CommitFile(File* file) {
  if (!IsOpen(*file)) return kFileNotOpen;
  if (fsync(Fd(*file)) != 0) return ErrorFromErrno(errno, kDiskWriteError);
  return kOk;
}

void StartWriteBack(File* file) {
  if (IsOpen(*file)) StartWriteBack(Fd(*file));
}

int SeekFile(File* file, int64_t offset) {
  if (!IsOpen(*file)) return kFileNotOpen;
  if (lseek(Fd(*file), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return ErrorFromErrno(errno, kDiskReadError);
  }
  return kOk;
}

int AtEndOfFile(File* file, bool* at_end) {
  if (!IsOpen(*file)) return kFileNotOpen;
  const off_t position = lseek(Fd(*file), 0, SEEK_CUR);
  struct stat st;
  if (position < 0 || fstat(Fd(*file), &st) != 0) {
    return ErrorFromErrno(errno, kDiskReadError);
  }
  *at_end = position >= st.st_size;
  return kOk;
}

int DuplicateFile(const File& file, File* copy) {
  if (!IsOpen(file)) return kFileNotOpen;
  const int fd = fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return ErrorFromErrno(errno, kTooManyOpenFiles);
  copy->handle = fd;
  copy->written = file.written;
  copy->leased = file.leased;
  return kOk;
}

int CloseFile(File* file) {
  if (!IsOpen(*file)) return kFileNotOpen;
  const int rc = CloseLocked(Fd(*file));
  const int error = errno;
  const int fallback = file->written ? kDiskWriteError : kDiskReadError;
  *file = File();
  if (rc != 0 && error != EINTR) return ErrorFromErrno(error, fallback);
  return kOk;
}

namespace {

// Where a move within a drive goes: the host file `from` names, and the
// folder and 8.3 name `to` gives it. 0, or why no move can be made.
int LocateMove(std::string_view from, std::string_view to, Found* source,
               DosLocation* target) {
  if (int rc = FindExisting(from, source, nullptr, kKindOnly); rc != kOk) {
    return rc;
  }
  if (int rc = SameDrive(from, to); rc != kOk) return rc;
  if (int rc = Locate(to, target); rc != kOk) return rc;
  return IsShortName(target->name) ? kOk : kPathNotFound;
}

// The entry `existing` that holds the target's name in another folder is
// the source's own file where a move was cut short between its two steps,
// which is then finished; any other entry keeps its name (5).
int TakenPlace(const Found& source, const Place& place,
               const std::string& existing) {
  if (source.dir == place.dir) return kAccessDenied;
  const Place there{place.dir, existing, place.folder};
  const std::string joined =
      there.folder != nullptr ? std::string() : JoinHost(there.dir, existing);
  return FinishCutShort(source, there, there.DirFd(),
                        there.folder != nullptr ? existing.c_str()
                                                : joined.c_str());
}

// Gives the found file `source` the name `target` where no entry has it.
int RenameLocated(const Found& source, DosLocation target) {
  Place place{std::move(target.dir), std::move(target.name), nullptr};
  std::string existing;
  if (FindEntry(place.dir, place.name, false, &existing, nullptr,
                &place.folder)) {
    return TakenPlace(source, place, existing);
  }
  return RenameNoReplace(source, place);
}

// Gives the found file `source` the name `target` in one step, over an
// ordinary file that has it.
int ReplaceLocated(const Found& source, DosLocation target) {
  Found existing;
  struct stat st;
  const int found = LookUpEntry(target.dir, target.name, false, &existing.name,
                                &st, &existing.folder);
  if (found == kFileNotFound) {
    return RenameNoReplace(source,
                           Place{std::move(target.dir), std::move(target.name),
                                 std::move(existing.folder)});
  }
  if (found != kOk) return found;
  existing.dir = std::move(target.dir);
  if (existing.folder == nullptr) {
    existing.path = JoinHost(existing.dir, existing.name);
  }
  if (S_ISDIR(st.st_mode) ||
      (AttributesOf(existing, st) & (kReadOnly | kHidden | kSystem)) != 0) {
    return kAccessDenied;
  }
  SourceLease lease;
  if (const int rc = lease.Take(source); rc != kOk) return rc;
  if (const int rc = lease.Still(); rc != kOk) return rc;
  // Both names of one file: a rename would leave them so.
  const Place place{existing.dir, existing.name, existing.folder};
  if (!(source.dir == existing.dir) &&
      SameFile(source, existing.DirFd(), existing.At())) {
    const int rc =
        DropOldName(source, place, existing.DirFd(), existing.At(), false);
    if (rc == kOk) lease.Moved();
    return rc;
  }
  if (renameat(source.DirFd(), source.At(), existing.DirFd(),
               existing.At()) != 0) {
    return ErrorFromErrno(errno, kAccessDenied);
  }
  lease.Moved();
  if (!(source.dir == existing.dir) && TwoStepMovesIn(existing.dir)) {
    FlushFolder(existing.DirFd(), existing.dir);
  }
  return Renamed(source, existing.dir, existing.name);
}

// The file a search for ordinary files finds under the 8.3 name `name`:
// 0, or why it finds none. Its stat(), or what was seen of it in a look
// before, is the one look at it.
int FindOrdinary(std::string_view name, Found* found) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  struct stat st;
  // Only an 8.3 name is looked up.
  if (const int rc = LookUpEntry(where.dir, where.name, true, &found->name, &st,
                                 &found->folder, kKindOnly);
      rc != kOk) {
    return rc;
  }
  // A folder is never an ordinary file.
  if (!S_ISREG(st.st_mode)) return kFileNotFound;
  found->file = true;
  found->dir = std::move(where.dir);
  if (found->folder == nullptr) found->path = JoinHost(found->dir, found->name);
  return (AttributesOf(*found, st) & kSearchedBits) == 0 ? kOk
                                                         : kFileNotFound;
}

// Whether a move's target names the folder the file goes into.
bool NamesFolder(std::string_view to) {
  return to.empty() || to.back() == '\\' || to.back() == '/' ||
         (to.size() == 2 && to[1] == ':');
}

}  // namespace

int MoveOneFile(std::string_view from, std::string_view to, bool replace) {
  const OneLookAtChanges look;
  Found source;
  if (FindOrdinary(from, &source) != kOk) return kFileNotFound;
  DosLocation target;
  if (NamesFolder(to) || replace) {
    if (int rc = SameDrive(from, to); rc != kOk) return rc;
    if (int rc = Locate(to, &target); rc != kOk) return rc;
    if (NamesFolder(to)) {
      target.name = source.name;
      return RenameLocated(source, std::move(target));
    }
    if (!IsShortName(target.name)) return kPathNotFound;
    return ReplaceLocated(source, std::move(target));
  }
  // The target as a search for it finds it, before the drives are compared.
  if (int rc = Locate(to, &target); rc != kOk) return rc;
  if (!IsShortName(target.name)) return kPathNotFound;
  Place place{std::move(target.dir), std::move(target.name), nullptr};
  std::string existing;
  const int found = LookUpEntry(place.dir, place.name, false, &existing,
                                nullptr, &place.folder);
  if (found == kOk) return TakenPlace(source, place, existing);
  if (found != kFileNotFound) return found;
  if (int rc = SameDrive(from, to); rc != kOk) return rc;
  return RenameNoReplace(source, place);
}

int RenameFile(std::string_view from, std::string_view to) {
  const OneLookAtChanges look;
  Found source;
  DosLocation target;
  if (int rc = LocateMove(from, to, &source, &target); rc != kOk) return rc;
  return RenameLocated(source, std::move(target));
}

int ReplaceFile(std::string_view from, std::string_view to) {
  const OneLookAtChanges look;
  Found source;
  DosLocation target;
  if (int rc = LocateMove(from, to, &source, &target); rc != kOk) return rc;
  return ReplaceLocated(source, std::move(target));
}

int EraseFile(std::string_view name) {
  const OneLookAtChanges look;
  Found found;
  struct stat st;
  if (int rc = FindExisting(name, &found, &st, kKindOnly); rc != kOk) {
    return rc;
  }
  if (S_ISDIR(st.st_mode) || IsReadOnly(found, st)) return kAccessDenied;
  if (unlinkat(found.DirFd(), found.At(), 0) != 0) {
    return ErrorFromErrno(errno, kAccessDenied);
  }
  NoteOwnChange(found.dir, found.name, false, true);
  return kOk;
}

int GetAttributes(std::string_view name, uint8_t* attr) {
  const OneLookAtChanges look;
  Found found;
  struct stat st;
  if (int rc = FindExisting(name, &found, &st, kKindOnly); rc != kOk) {
    return rc;
  }
  *attr = AttributesOf(found, st);
  return kOk;
}

int SetAttributes(std::string_view name, uint8_t attr) {
  const OneLookAtChanges look;
  if ((attr & ~(kReadOnly | kHidden | kSystem | kArchive)) != 0) {
    return kAccessDenied;
  }
  Found found;
  if (int rc = FindExisting(name, &found); rc != kOk) return rc;
  NoteOwnWrite();
  ForgetLooks(found.name);
  return WriteAttributes(
      found.path.empty() ? JoinHost(found.dir, found.name) : found.path, attr);
}

int MakeDirectory(std::string_view name) {
  const OneLookAtChanges look;
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) return kAccessDenied;
  if (HasWildcards(where.name)) return kPathNotFound;
  std::string existing;
  if (FindEntry(where.dir, where.name, false, &existing)) return kAccessDenied;
  const std::string host = JoinHost(where.dir, where.name);
  if (mkdir(host.c_str(), 0777) != 0) {
    return ErrorFromErrno(errno, kAccessDenied);
  }
  NoteOwnChange(where.dir, where.name, true);
  const int fd =
      open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat made;
    if (fstat(fd, &made) == 0) TakeFolderOwner(fd, where.dir, nullptr, made);
    close(fd);
  }
  return kOk;
}

int CommitDirectory(std::string_view name) {
  std::string host;
  if (int rc = FolderOf(name, &host); rc != kOk) return rc;
  return FlushFolder(AT_FDCWD, host);
}

namespace {

// Open files held at once while their write-back runs, well below any
// host's limit of open files.
constexpr std::size_t kFlushedAtOnce = 64;

// What puts a file's data on the disk ahead of what is done on its file
// system afterwards.
enum class DataFlush {
  kNone,       // a RAM disk (tmpfs, ramfs) keeps nothing across a restart
  kWriteBack,  // the journal keeps the order: the write-back is awaited
  kFlush,      // each file is flushed
};

DataFlush DataFlushIn(const std::string& dir) {
  FileSystemKind kind;
  if (!KindOfFileSystem(-1, dir.c_str(), &kind)) return DataFlush::kFlush;
  if (kind.in_memory) return DataFlush::kNone;
  return kind.journal_keeps_order ? DataFlush::kWriteBack : DataFlush::kFlush;
}

// An open file whose data is to reach the disk, and how.
struct Flushed {
  int fd;
  bool write_back_only;
};

// Starts the write-back of each open file, then waits for each in turn;
// by the time the first wait returns the others are mostly written. Where
// the journal keeps the order, the wait for the write-back is all: a flush
// of each file would cost a flush of the disk's cache each, which beside a
// busy writer is the whole price of the batch.
int CommitOpened(std::vector<Flushed>* files) {
  for (const Flushed& file : *files) {
    // Only a head start: a file system without it still flushes below.
    StartWriteBack(file.fd);
  }
  int rc = kOk;
  for (const Flushed& file : *files) {
    const int error = file.write_back_only ? AwaitWriteBack(file.fd)
                      : fdatasync(file.fd) == 0 ? 0
                                                : errno;
    if (error != 0 && rc == kOk) rc = ErrorFromErrno(error, kDiskWriteError);
    CloseLocked(file.fd);
  }
  files->clear();
  return rc;
}


}  // namespace

int CommitFiles(const std::vector<std::string_view>& names) {
  const OneLookAtChanges look;
  std::vector<Flushed> files;
  files.reserve(std::min(names.size(), kFlushedAtOnce));
  int rc = kOk;
  // A batch's files lie in a folder or two: each is asked once a call.
  std::string known_dir;
  DataFlush known_flush = DataFlush::kFlush;
  for (const std::string_view name : names) {
    DosLocation where;
    int found = Locate(name, &where);
    if (found == kOk) {
      if (where.dir.Str() != known_dir) {
        known_flush = DataFlushIn(where.dir);
        known_dir = where.dir;
      }
      if (known_flush == DataFlush::kNone) continue;
    }
    Found entry;
    File file;
    // The open below tells whether it is a file.
    if (found == kOk) {
      found = FindLocated(std::move(where), &entry, nullptr, kKindOnly);
    }
    const int opened =
        found == kOk ? OpenRegular(entry.DirFd(), entry.At(), O_RDONLY, &file)
                     : found;
    if (opened == kOk) {
      files.push_back({Fd(file), known_flush == DataFlush::kWriteBack});
    } else if (opened != kFileNotFound && opened != kPathNotFound &&
               rc == kOk) {
      rc = opened;
    }
    if (files.size() == kFlushedAtOnce) {
      const int committed = CommitOpened(&files);
      if (rc == kOk) rc = committed;
    }
  }
  const int committed = CommitOpened(&files);
  return rc == kOk ? committed : rc;
}

namespace {

// A rename is one step on the disk where a journal or log takes it whole
// (ext4 with its journal inside, XFS, Btrfs), and a RAM disk keeps nothing
// across a restart. Elsewhere (ext2, ext3 or ext4 without a journal, FAT,
// others) the disk may take the source's folder before the target's.
bool TwoStepMovesIn(const std::string& dir) {
  static thread_local std::string known_dir;
  static thread_local bool known_answer = false;
  if (dir == known_dir) return known_answer;
  FileSystemKind kind;
  if (!KindOfFileSystem(-1, dir.c_str(), &kind)) return true;
  known_answer = !kind.renames_whole && !kind.in_memory;
  known_dir = dir;
  return known_answer;
}

}  // namespace

bool MovesInTwoSteps(std::string_view dir) {
  std::string host;
  return FolderOf(dir, &host) == kOk && TwoStepMovesIn(host);
}

bool KeepsOrder(std::string_view dir) {
  std::string host;
  return FolderOf(dir, &host) == kOk &&
         DataFlushIn(host) == DataFlush::kWriteBack;
}

bool OneFileSystemTwoMounts(std::string_view dir_a, std::string_view dir_b) {
  std::string host_a;
  std::string host_b;
  uint64_t mount_a = 0;
  uint64_t mount_b = 0;
  struct stat st_a;
  struct stat st_b;
  return DriveLetterOf(dir_a) == DriveLetterOf(dir_b) &&
         FolderOf(dir_a, &host_a) == kOk && FolderOf(dir_b, &host_b) == kOk &&
         VolumeOf(host_a, &mount_a) == kOk &&
         VolumeOf(host_b, &mount_b) == kOk && mount_a != mount_b && stat(host_a.c_str(), &st_a) == 0 &&
         stat(host_b.c_str(), &st_b) == 0 && st_a.st_dev == st_b.st_dev;
}

std::string DosPathOfCanonicalHost(const std::string& host_path) {
  std::vector<std::string> levels;
  const char drive = DriveOfCanonicalHost(host_path, &levels);
  return DosPathOfLevels(drive, levels);
}

}  // namespace dos
