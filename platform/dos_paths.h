// The rules of DOS paths that every backend's drive map follows: a path
// taken apart into its drive and levels, its folder levels walked one by
// one through the host's lookup of a name, and the DOS forms of host
// places. What a level is on the host stays with the backend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"

namespace dos {

// A DOS path taken apart: "\" and "/" both separate levels.
struct DosPathParts {
  bool names_drive = false;
  char drive = 0;  // upper case, where the path names one
  bool absolute = false;
  std::vector<std::string_view> folders;  // the levels before the last
  std::string_view last;
};
DosPathParts SplitDosPath(std::string_view dos_path);

// The drive a path is on (its own, or the current drive's; 0 for none),
// and for a relative path on the current drive, the current directory's
// levels on it that the path starts from.
char StartingDrive(const DosPathParts& parts,
                   std::vector<std::string>* levels);

// How a backend looks at one folder level of a path.
class FolderLevels {
 public:
  // The entry `level` of the host folder `dir` when it is a folder: 0 with
  // its host name, kFileNotFound when there is no such folder, or the
  // error that kept the entry from being looked at.
  virtual int LookUpFolder(const std::string& dir, std::string_view level,
                           std::string* host_name) = 0;

 protected:
  ~FolderLevels() = default;
};

// Walks the folder levels of `parts` from `levels` below the drive root
// `root`, as Locate does; `missing` tells whether a level was taken as
// spelled (`allow_missing`).
int WalkDosPath(const std::string& root, std::vector<std::string> levels,
                const DosPathParts& parts, bool allow_missing,
                FolderLevels* folders, DosLocation* where, bool* missing);

// Splits a host path below a drive root into its levels; false when the
// path lies outside the root.
using LevelsBelowRoot = bool (*)(const std::string& root,
                                 const std::string& path,
                                 std::vector<std::string>* levels);
// The mapped drive whose root holds the host path `path` (the deepest
// mapping wins), with the path's levels below that root; 0 when none does.
char DeepestDrive(const std::string& path, LevelsBelowRoot levels_below,
                  std::vector<std::string>* levels);

// The host path of `levels` below `root`.
std::string HostOfLevels(const std::string& root,
                         const std::vector<std::string>& levels);
// The DOS path of `levels` on `drive` ("C:\GATE"); empty for drive 0.
std::string DosPathOfLevels(char drive, const std::vector<std::string>& levels);

// The drive letter a DOS path names, or the current drive's (0 for none).
char DriveLetterOf(std::string_view dos_path);

// Whether a rename may carry a file found under `from` to `to`:
// kInvalidDrive for a `to` on a drive that is not there, kNotSameDevice for
// one on another drive. The drive of `from` is there: its file was found.
int SameDrive(std::string_view from, std::string_view to);

// The host folder a DOS folder name leads to, with or without its final
// separator: 0, kPathNotFound when there is no such folder, kInvalidDrive
// for a drive not mapped, or the error that kept the folder from being
// looked at.
int FolderOf(std::string_view name, std::string* host);

// Whether a DOS name's last level names the expanded-memory driver's
// device, which DOS shows in every directory under any case.
bool NamesEmsDevice(std::string_view name);

}  // namespace dos
