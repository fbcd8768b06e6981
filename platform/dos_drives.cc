#include "platform/dos_drives.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_paths.h"
#include "platform/drive_map.h"
#include "platform/host_fs.h"
#include "platform/layer_settings.h"

namespace dos {
namespace {

int64_t AsFreeBytes(uint64_t bytes) {
  const uint64_t most = std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(std::min(bytes, most));
}

}  // namespace

int SameFileSystem(std::string_view dir_a, std::string_view dir_b,
                   bool* same) {
  std::string host_a;
  std::string host_b;
  if (int rc = FolderOf(dir_a, &host_a); rc != kOk) return rc;
  if (int rc = FolderOf(dir_b, &host_b); rc != kOk) return rc;
  uint64_t volume_a = 0;
  uint64_t volume_b = 0;
  if (int rc = VolumeOf(host_a, &volume_a); rc != kOk) return rc;
  if (int rc = VolumeOf(host_b, &volume_b); rc != kOk) return rc;
  *same = DriveLetterOf(dir_a) == DriveLetterOf(dir_b) && volume_a == volume_b;
  return kOk;
}

char CurrentDrive() { return DriveLetterOf(""); }

std::string CurrentDirectory() {
  std::vector<std::string> levels;
  const char drive = DriveOfCurrentDir(&levels);
  return DosPathOfLevels(drive, levels);
}

int64_t DiskFreeBytes(int drive) {
  const char letter =
      drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  if (drive < 0 || drive > 26 || letter == 0) return -1;
  std::string root;
  if (!DriveRoot(letter, &root)) return -1;
  if (const std::optional<int64_t> set = FreeSpaceSetting()) return *set;
  uint64_t bytes = 0;
  if (VolumeFreeBytes(root, &bytes) != kOk) return -1;
  return AsFreeBytes(bytes);
}

int64_t FolderFreeBytes(std::string_view folder) {
  std::string host;
  if (!HostPath(folder.empty() ? CurrentDirectory() : std::string(folder),
                &host)) {
    return -1;
  }
  // A folder that is not there has no free space, setting or not.
  uint64_t bytes = 0;
  if (VolumeFreeBytes(host, &bytes) != kOk) return -1;
  if (const std::optional<int64_t> set = FreeSpaceSetting()) return *set;
  return AsFreeBytes(bytes);
}

bool HostPath(std::string_view dos_name, std::string* host) {
  DosLocation where;
  if (Locate(dos_name, &where, true) != kOk) return false;
  std::string host_name;
  bool folder = false;
  if (where.name.empty()) {
    *host = where.dir;
  } else if (LookUpName(where.dir, where.name, false, &host_name, &folder) ==
             kOk) {
    *host = JoinHost(where.dir, host_name);
  } else {
    *host = JoinHost(where.dir, where.name);
  }
  return true;
}

std::string DosPathOfHost(std::string_view host_path) {
  std::vector<std::string> levels;
  const char drive = DriveOfHost(host_path, &levels);
  return DosPathOfLevels(drive, levels);
}

}  // namespace dos
