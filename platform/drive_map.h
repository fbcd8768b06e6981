// Drive letters over host folders, as each backend's drive_map.cc maps
// them (TWDRIVE_<letter>, and the host's own drives or root), and the
// resolution of DOS paths onto host paths through them. The mapping is read
// from the environment, so a change takes effect with the next call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A host folder's path, held once for every value that names it: a run's
// calls name a few folders over and over, and each call's copy of one is a
// pointer. What is held is never let go of.
class HostDir {
 public:
  HostDir() = default;
  HostDir(const std::string& path);  // NOLINT: every path is one
  const std::string& Str() const { return path_ != nullptr ? *path_ : None(); }
  operator const std::string&() const { return Str(); }  // NOLINT
  bool empty() const { return path_ == nullptr; }
  // Equal paths are held once: the same place.
  friend bool operator==(const HostDir& a, const HostDir& b) {
    return a.path_ == b.path_;
  }

 private:
  static const std::string& None();
  const std::string* path_ = nullptr;
};

// Where a DOS path leads: the existing host folder that holds its last level
// and that level as the path spells it. `name` is empty for a drive root and
// for a path that ends in a separator.
struct DosLocation {
  HostDir dir;
  std::string name;
};

// Host folder of a drive letter; false when the letter is not mapped.
bool DriveRoot(char letter, std::string* root);

// The mapped drive whose folder holds `host_path` (the deepest mapping
// wins), with the path's host levels below that folder; 0 when none does.
char DriveOfHost(std::string_view host_path, std::vector<std::string>* levels);
// The same for the host's current directory.
char DriveOfCurrentDir(std::vector<std::string>* levels);

// Resolves every level but the last. Returns 0, kInvalidDrive (drive not
// mapped) or kPathNotFound (a folder level is missing, is no folder, or
// holds a wildcard), or the error that kept a level from being looked at.
// With `allow_missing`, missing folder levels are taken as spelled instead,
// and `dir` may then not exist.
int Locate(std::string_view dos_path, DosLocation* where,
           bool allow_missing = false);

// The entry of `dir` called `name`, or else one differing only in ASCII
// case, among the entries the view shows (with `short_only`, among the
// valid 8.3 names alone): its host name and whether it is a folder.
// Returns 0, kFileNotFound when there is no such entry, or the error that
// kept the folder from being searched.
int LookUpName(const std::string& dir, std::string_view name, bool short_only,
               std::string* host_name, bool* folder);

}  // namespace dos
