#include "platform/dos_attributes.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"

namespace dos {
namespace {

constexpr char kXattrName[] = "user.DOSATTRIB";
// We store read-only, hidden, system, directory and archive as others do,
// but take back only these: read-only and directory come from the host.
constexpr uint8_t kStoredMask = 0x37;
constexpr uint8_t kKeptBits = kHidden | kSystem | kArchive;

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

uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::optional<uint8_t> ParseHex(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text.substr(2)) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4 | digit) & 0xFFFF;
  }
  return static_cast<uint8_t>(value & 0xFF);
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
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  return ParseDosAttrib(std::string_view(buffer, static_cast<std::size_t>(got)));
}

// Sets or clears read-only on an entry whose mode is now `mode`; returns
// the new mode through `mode`.
int SetModeReadOnly(const std::string& path, mode_t* mode, bool read_only) {
  const mode_t old_mode = *mode & 07777;
  const mode_t new_mode =
      read_only ? (old_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                : (old_mode | S_IWUSR);
  if (new_mode == old_mode) return kOk;
  if (chmod(path.c_str(), new_mode) != 0) {
    return ErrorFromErrno(errno, kAccessDenied);
  }
  *mode = new_mode;
  return kOk;
}

int StoreBits(const std::string& path, uint8_t attr) {
  const std::string text = FormatDosAttrib(attr);
  if (setxattr(path.c_str(), kXattrName, text.data(), text.size(), 0) == 0) {
    return kOk;
  }
  if (errno == ENOTSUP) return kOk;
  return ErrorFromErrno(errno, kAccessDenied);
}

}  // namespace

std::optional<uint8_t> ParseDosAttrib(std::string_view value) {
  const std::size_t nul = value.find('\0');
  if (nul == std::string_view::npos || nul + 1 == value.size()) {
    return ParseHex(value.substr(0, nul));
  }
  // Samba's form: the hex text, then (2-aligned) u16 version and u16 union
  // level, then the 4-aligned info whose attribute word leads for version 1
  // and follows a flags word for versions 2 to 5.
  const std::size_t version_at = (nul + 2) & ~std::size_t{1};
  if (version_at + 4 <= value.size()) {
    const uint16_t version = Le16(value, version_at);
    const std::size_t info_at = (version_at + 4 + 3) & ~std::size_t{3};
    const std::size_t attr_at = version == 1 ? info_at : info_at + 4;
    if (version >= 1 && version <= 5 && attr_at + 2 <= value.size()) {
      return static_cast<uint8_t>(Le16(value, attr_at) & 0xFF);
    }
  }
  return ParseHex(value.substr(0, nul));
}

std::string FormatDosAttrib(uint8_t attr) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x",
                static_cast<unsigned>(attr & kStoredMask));
  return text;
}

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
  if (std::optional<uint8_t> stored = StoredBits(path)) {
    attr = static_cast<uint8_t>((folder ? kDirectory : 0) | (*stored & kKeptBits));
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= kReadOnly;
  return attr;
}

int WriteAttributes(const std::string& path, uint8_t attr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrorFromErrno(errno, kFileNotFound);
  const bool folder = S_ISDIR(st.st_mode);
  attr = static_cast<uint8_t>((attr & (kReadOnly | kKeptBits)) |
                              (folder ? kDirectory : 0));
  if (OnVfat(path, st.st_dev)) return WriteVfat(path, attr);
  const uint8_t now = ReadAttributes(path, st);
  const bool was_read_only = (st.st_mode & S_IWUSR) == 0;
  mode_t mode = st.st_mode;
  if (((now ^ attr) & kKeptBits) != 0) {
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
