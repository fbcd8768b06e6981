#include "platform/host_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <limits>

#include "platform/dos_error.h"
#include "platform/posix/file_systems.h"
#include "platform/posix/host_error.h"

namespace dos {

bool HostEnv(std::string_view name, std::string* value) {
  const char* found = std::getenv(std::string(name).c_str());
  if (found == nullptr) {
    value->clear();
    return false;
  }
  *value = found;
  return true;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool IsHostFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mount a host folder lies on. A rename crosses no mount, not even one
// that binds a folder of the same file system elsewhere; where the host
// cannot name the mount, the device stands in for it.
int VolumeOf(const std::string& host, uint64_t* mount) {
  const int error = MountNumberOf(host.c_str(), mount);
  return error == 0 ? kOk : ErrorFromErrno(error, kPathNotFound);
}

int VolumeFreeBytes(const std::string& host_dir, uint64_t* bytes) {
  struct statvfs fs;
  if (statvfs(host_dir.c_str(), &fs) != 0) return kPathNotFound;
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  *bytes = fs.f_frsize != 0 && fs.f_bavail > most / fs.f_frsize
               ? most
               : uint64_t{fs.f_bavail} * fs.f_frsize;
  return kOk;
}

}  // namespace dos
