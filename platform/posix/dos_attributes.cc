#include "platform/posix/dos_attributes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/dos_attrib_value.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/host_fs.h"
#include "platform/posix/file_systems.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

constexpr char kXattrName[] = "user.DOSATTRIB";
// Directory comes from the entry's type; these are taken back from the
// stored value. Read-only is also the owner's write bit: Samba marks a file
// read-only in the stored value alone, we mark it in both.
constexpr uint8_t kKeptBits = kReadOnly | kHidden | kSystem | kArchive;

struct DeviceKind {
  dev_t dev;
  bool vfat;
  bool local;  // a change of an inode's xattrs is stamped here, by us
};

// How the host reaches an entry: open as `fd`; else as `name` in the
// folder `dir` open as `dir_fd`; else by its whole path, `dir` joined with
// `name` (or `dir` alone when `name` is empty).
struct Entry {
  int fd = -1;
  int dir_fd = AT_FDCWD;
  const std::string& dir;
  const std::string& name;
  std::string Path() const { return name.empty() ? dir : JoinHost(dir, name); }
};

// A device keeps its file system while we run, so each device is asked
// once instead of once per entry. Per thread, so that no lock is needed.
DeviceKind KindOf(const Entry& entry, dev_t device) {
  static thread_local std::vector<DeviceKind> known;
  for (const DeviceKind& kind : known) {
    if (kind.dev == device) return kind;
  }
  FileSystemKind kind;
  if (!KindOfFileSystem(entry.fd,
                        entry.fd >= 0 ? nullptr : entry.Path().c_str(),
                        &kind)) {
    return {device, false, false};
  }
  known.push_back({device, kind.fat, kind.local_stamps});
  return known.back();
}

bool OnVfat(const Entry& entry, dev_t device) {
  return KindOf(entry, device).vfat;
}

// What user.DOSATTRIB held for an inode as of its change time. Setting it
// (or the mode, the owner, a link, a rename) stamps the inode anew, so while
// the stamp stays the stored bits do. Only a stamp already past is taken:
// a change made after the read is then stamped later, even by a file system
// that keeps whole seconds.
struct KnownBits {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed = {};
  bool present = false;
  uint8_t bits = 0;
};
// Room for a batch of jobs: a job's files are read when it is found and
// again when its batch is handed over.
constexpr std::size_t kKnownSlots = 1024;

KnownBits& SlotOf(const struct stat& st) {
  static thread_local KnownBits slots[kKnownSlots];
  return slots[st.st_ino % kKnownSlots];
}

bool SameStamp(const KnownBits& known, const struct stat& st) {
  return known.dev == st.st_dev && known.ino == st.st_ino &&
         known.changed.tv_sec == st.st_ctim.tv_sec &&
         known.changed.tv_nsec == st.st_ctim.tv_nsec;
}

bool StampIsPast(const struct stat& st) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  // Stamps of whole seconds (a nanosecond part of 0) may be shared by a
  // change later in the same second.
  if (st.st_ctim.tv_nsec == 0) return st.st_ctim.tv_sec + 1 < now.tv_sec;
  return st.st_ctim.tv_sec < now.tv_sec ||
         (st.st_ctim.tv_sec == now.tv_sec && st.st_ctim.tv_nsec < now.tv_nsec);
}

std::optional<uint8_t> ReadVfat(const Entry& entry) {
  const int fd =
      entry.fd >= 0
          ? entry.fd
          : open(entry.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  uint32_t attr = 0;
  const bool read = ReadFatAttributes(fd, &attr);
  if (fd != entry.fd) close(fd);
  if (!read) return std::nullopt;
  return static_cast<uint8_t>(attr & kAnyFile);
}

int WriteVfat(const Entry& entry, uint8_t attr) {
  const int fd = entry.fd >= 0 ? entry.fd
                               : open(entry.Path().c_str(),
                                      O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                                          O_NOFOLLOW);
  if (fd < 0) return ErrorFromErrno(errno, kAccessDenied);
  const int error = WriteFatAttributes(fd, attr);
  if (fd != entry.fd) close(fd);
  return error == 0 ? kOk : ErrorFromErrno(error, kAccessDenied);
}

ssize_t GetStored(const Entry& entry, char* buffer, std::size_t size) {
  if (entry.fd >= 0) return fgetxattr(entry.fd, kXattrName, buffer, size);
  if (entry.dir_fd != AT_FDCWD) {
    const ssize_t got = GetAttributeAt(entry.dir_fd, entry.name.c_str(),
                                       kXattrName, buffer, size);
    if (got >= 0 || errno != ENOSYS) return got;
  }
  return getxattr(entry.Path().c_str(), kXattrName, buffer, size);
}

std::optional<uint8_t> StoredBits(const Entry& entry) {
  char buffer[256];
  const ssize_t got = GetStored(entry, buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  return ParseDosAttrib(
      std::string_view(buffer, static_cast<std::size_t>(got)));
}

// Sets or clears read-only on an entry whose mode is now `mode`; returns
// the new mode through `mode`.
int SetModeReadOnly(const Entry& entry, mode_t* mode, bool read_only) {
  const mode_t old_mode = *mode & 07777;
  const mode_t new_mode =
      read_only ? (old_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                : (old_mode | S_IWUSR);
  if (new_mode == old_mode) return kOk;
  const int rc = entry.fd >= 0 ? fchmod(entry.fd, new_mode)
                               : fchmodat(AT_FDCWD, entry.Path().c_str(),
                                          new_mode, AT_SYMLINK_NOFOLLOW);
  if (rc != 0) return ErrorFromErrno(errno, kAccessDenied);
  *mode = new_mode;
  return kOk;
}

int StoreBits(const Entry& entry, uint8_t attr) {
  const std::string text = FormatDosAttrib(attr);
  const int rc =
      entry.fd >= 0
          ? fsetxattr(entry.fd, kXattrName, text.data(), text.size(), 0)
          : lsetxattr(entry.Path().c_str(), kXattrName, text.data(),
                      text.size(), 0);
  if (rc == 0 || errno == ENOTSUP) return kOk;
  return ErrorFromErrno(errno, kAccessDenied);
}

uint8_t Read(const Entry& entry, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  if (OnVfat(entry, st.st_dev)) {
    if (std::optional<uint8_t> fat = ReadVfat(entry)) return *fat;
  }
  uint8_t attr = folder ? kDirectory : kArchive;
  std::optional<uint8_t> stored;
  const bool memo = KindOf(entry, st.st_dev).local;
  KnownBits& known = SlotOf(st);
  if (memo && SameStamp(known, st)) {
    if (known.present) stored = known.bits;
  } else {
    stored = StoredBits(entry);
    if (memo && StampIsPast(st)) {
      known = {st.st_dev, st.st_ino, st.st_ctim, stored.has_value(),
               stored.value_or(0)};
    }
  }
  if (stored) {
    attr =
        static_cast<uint8_t>((folder ? kDirectory : 0) | (*stored & kKeptBits));
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= kReadOnly;
  return attr;
}

// `st` is the entry's lstat(); `fresh` that it holds no stored bits yet.
int Write(const Entry& entry, const struct stat& st, uint8_t attr,
          bool fresh) {
  // Attributes never pass through a link to what it points at.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kAccessDenied;
  const bool folder = S_ISDIR(st.st_mode);
  attr = static_cast<uint8_t>((attr & kKeptBits) | (folder ? kDirectory : 0));
  if (OnVfat(entry, st.st_dev)) return WriteVfat(entry, attr);
  const uint8_t none = folder ? uint8_t{0} : uint8_t{kArchive};
  const uint8_t stored = fresh ? none : StoredBits(entry).value_or(none);
  const bool was_read_only = (st.st_mode & S_IWUSR) == 0;
  mode_t mode = st.st_mode;
  if (((stored ^ attr) & kKeptBits) != 0) {
    // Only a writable entry takes a new xattr from a user other than root.
    if (int rc = SetModeReadOnly(entry, &mode, false); rc != kOk) return rc;
    if (int rc = StoreBits(entry, attr); rc != kOk) {
      SetModeReadOnly(entry, &mode, was_read_only);
      return rc;
    }
  }
  return SetModeReadOnly(entry, &mode, (attr & kReadOnly) != 0);
}

const std::string kNoName;

}  // namespace

uint8_t ReadAttributes(const std::string& path, const struct stat& st) {
  return Read({.dir = path, .name = kNoName}, st);
}

uint8_t ReadAttributesAt(int dir_fd, const std::string& dir,
                         const std::string& name, const struct stat& st) {
  return Read({.dir_fd = dir_fd, .dir = dir, .name = name}, st);
}

int WriteAttributes(const std::string& path, uint8_t attr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return ErrorFromErrno(errno, kFileNotFound);
  }
  return Write({.dir = path, .name = kNoName}, st, attr, false);
}

int WriteAttributesOf(int fd, const std::string& path, uint8_t attr,
                      bool fresh, const struct stat* st) {
  struct stat own;
  if (st == nullptr) {
    if (fstat(fd, &own) != 0) return ErrorFromErrno(errno, kAccessDenied);
    st = &own;
  }
  return Write({.fd = fd, .dir = path, .name = kNoName}, *st, attr, fresh);
}

}  // namespace dos
