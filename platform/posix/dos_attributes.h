// The DOS attribute byte of host files (the POSIX backend). Directory is the
// entry's type; hidden, system and archive live in the extended attribute
// user.DOSATTRIB that Samba, Wine and DOSBox share, or in the FAT attributes
// themselves on a vfat mount. Read-only has two signs, either of which
// counts: the owner's write bit cleared, or the bit in user.DOSATTRIB, where
// Samba keeps what its clients set.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace dos {

// The attributes of a host entry the caller has just stat()ed as `st`.
uint8_t ReadAttributes(const std::string& path, const struct stat& st);
// The same for the entry `name` of the folder `dir`, open as `dir_fd`
// (AT_FDCWD when it is not at hand): the host walks no path again.
uint8_t ReadAttributesAt(int dir_fd, const std::string& dir,
                         const std::string& name, const struct stat& st);

// Gives an existing host entry the attributes `attr` (read-only, hidden,
// system, archive; the directory bit follows the entry); read-only is set
// or cleared in both its signs. Hidden and system
// are dropped where the file system keeps no extended attributes. An entry
// that is no regular file or folder (a link among them) is refused. Returns
// 0 or a DOS error number.
int WriteAttributes(const std::string& path, uint8_t attr);
// The same for a regular file open as `fd`, found as `path`; `fresh` says
// it was made just now by us, so that it holds no stored attributes yet.
// `st`, when given, is its fstat() of a moment ago.
int WriteAttributesOf(int fd, const std::string& path, uint8_t attr,
                      bool fresh, const struct stat* st = nullptr);

}  // namespace dos
