#include "platform/posix/dos_attributes.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/dos_attrib_value.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

constexpr char kXattrName[] = "user.DOSATTRIB";
// Directory comes from the entry's type; these are taken back from the
// stored value. Read-only is also the owner's write bit: Samba marks a file
// read-only in the stored value alone, we mark it in both.
constexpr uint8_t kKeptBits = kReadOnly | kHidden | kSystem | kArchive;

// A device keeps its file system while we run, so each device is asked
// once instead of once per entry. Per thread, so that no lock is needed.
bool OnVfat(const std::string& path, dev_t device) {
  static thread_local std::vector<std::pair<dev_t, bool>> known;
  for (const auto& [dev, vfat] : known) {
    if (dev == device) return vfat;
  }
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  const bool vfat = fs.f_type == MSDOS_SUPER_MAGIC;
  known.emplace_back(device, vfat);
  return vfat;
}

std::optional<uint8_t> ReadVfat(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  uint32_t attr = 0;
  const int rc = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr);
  close(fd);
  if (rc != 0) return std::nullopt;
  return static_cast<uint8_t>(attr & kAnyFile);
}

int WriteVfat(const std::string& path, uint8_t attr) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return ErrorFromErrno(errno, kAccessDenied);
  uint32_t value = attr;
  const int rc = ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &value);
  const int error = errno;
  close(fd);
  return rc == 0 ? kOk : ErrorFromErrno(error, kAccessDenied);
}

std::optional<uint8_t> StoredBits(const std::string& path) {
  char buffer[256];
  const ssize_t got = getxattr(path.c_str(), kXattrName, buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  return ParseDosAttrib(
      std::string_view(buffer, static_cast<std::size_t>(got)));
}

// Sets or clears read-only on an entry whose mode is now `mode`; returns
// the new mode through `mode`.
int SetModeReadOnly(const std::string& path, mode_t* mode, bool read_only) {
  const mode_t old_mode = *mode & 07777;
  const mode_t new_mode =
      read_only ? (old_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                : (old_mode | S_IWUSR);
  if (new_mode == old_mode) return kOk;
  if (fchmodat(AT_FDCWD, path.c_str(), new_mode, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorFromErrno(errno, kAccessDenied);
  }
  *mode = new_mode;
  return kOk;
}

int StoreBits(const std::string& path, uint8_t attr) {
  const std::string text = FormatDosAttrib(attr);
  if (lsetxattr(path.c_str(), kXattrName, text.data(), text.size(), 0) == 0) {
    return kOk;
  }
  if (errno == ENOTSUP) return kOk;
  return ErrorFromErrno(errno, kAccessDenied);
}

}  // namespace

std::optional<uint8_t> ReadAttributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return ReadAttributes(path, st);
}

uint8_t ReadAttributes(const std::string& path, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  if (OnVfat(path, st.st_dev)) {
    if (std::optional<uint8_t> fat = ReadVfat(path)) return *fat;
  }
  uint8_t attr = folder ? kDirectory : kArchive;
  if (const std::optional<uint8_t> stored = StoredBits(path)) {
    attr =
        static_cast<uint8_t>((folder ? kDirectory : 0) | (*stored & kKeptBits));
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= kReadOnly;
  return attr;
}

int WriteAttributes(const std::string& path, uint8_t attr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return ErrorFromErrno(errno, kFileNotFound);
  }
  // Attributes never pass through a link to what it points at.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kAccessDenied;
  const bool folder = S_ISDIR(st.st_mode);
  attr = static_cast<uint8_t>((attr & kKeptBits) | (folder ? kDirectory : 0));
  if (OnVfat(path, st.st_dev)) return WriteVfat(path, attr);
  const uint8_t stored =
      StoredBits(path).value_or(folder ? uint8_t{0} : uint8_t{kArchive});
  const bool was_read_only = (st.st_mode & S_IWUSR) == 0;
  mode_t mode = st.st_mode;
  if (((stored ^ attr) & kKeptBits) != 0) {
    // Only a writable entry takes a new xattr from a user other than root.
    if (int rc = SetModeReadOnly(path, &mode, false); rc != kOk) return rc;
    if (int rc = StoreBits(path, attr); rc != kOk) {
      SetModeReadOnly(path, &mode, was_read_only);
      return rc;
    }
  }
  return SetModeReadOnly(path, &mode, (attr & kReadOnly) != 0);
}

}  // namespace dos
