// Drive letters over host folders (TWDRIVE_<letter>, Z: the host root by
// default) and the resolution of DOS paths onto host paths. The mapping is
// read from the environment on every call (once for the calls a look at
// changes holds), so a change takes effect with the next.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class CachedFolder;

// Host folder of a drive letter; false when the letter is not mapped. An
// empty TWDRIVE_Z takes Z: away from the host root.
bool DriveRoot(char letter, std::string* root);

// The mapped drive whose folder holds `host_path` (the deepest mapping
// wins), with the path's host levels below that folder; 0 when none does.
char DriveOfHost(std::string_view host_path, std::vector<std::string>* levels);
// The same for a path the kernel gave in canonical form already (getcwd,
// /proc/self/exe), which is not resolved again.
char DriveOfCanonicalHost(const std::string& host_path,
                          std::vector<std::string>* levels);
// DosPathOfHost for such a path.
std::string DosPathOfCanonicalHost(const std::string& host_path);

// The drive letter a DOS path names, or the current drive's (0 for none).
char DriveLetterOf(std::string_view dos_path);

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

// Resolves every level but the last. Returns 0, 15 (drive not mapped) or 3
// (a folder level is missing, is no folder, or holds a wildcard). With
// `allow_missing`, missing folder levels are taken as spelled instead, and
// `dir` may then not exist.
int Locate(std::string_view dos_path, DosLocation* where,
           bool allow_missing = false);

// The stat() of an entry the DOS view shows: a regular file or a folder,
// where a link to a folder counts as the folder. Anything else (a link to a
// file, a FIFO, a socket, a device) the view does not show: false, with
// errno ENOENT, as for an entry that is not there; false with another errno
// when the entry cannot be looked at.
bool ViewStat(const std::string& path, struct stat* st);
// The same for the entry `name` of the folder open as `dir_fd`.
bool ViewStatAt(int dir_fd, const std::string& name, struct stat* st);

// The entry of `dir` called `name`, or else one differing only in ASCII
// case (the first such in byte order), among the entries the view shows.
// With `short_only`, only valid 8.3 host names count. `st`, when given,
// receives the entry's stat(), and `folder` the folder's state where it
// was at hand (else null), for calls relative to the open folder. Returns
// 0, 2 when there is no such entry, or the error that kept the folder from
// being searched.
// With `kind_only`, `st` need tell only what the entry is (its type, mode
// and identity) and so its attributes: a file found in a kept folder looks
// before may stand for itself while others change nothing there, its data
// and times as they were then.
int LookUpEntry(const std::string& dir, std::string_view name, bool short_only,
                std::string* host_name, struct stat* st = nullptr,
                std::shared_ptr<CachedFolder>* folder = nullptr,
                bool kind_only = false);
// Whether LookUpEntry finds the entry.
bool FindEntry(const std::string& dir, std::string_view name, bool short_only,
               std::string* host_name, struct stat* st = nullptr,
               std::shared_ptr<CachedFolder>* folder = nullptr);

// Remembers, for the rest of the present look at changes, that the entry
// `name` of `dir` was seen as `st`: a lookup of that name then needs no
// look of its own.
// `attr`, where given, are its attributes, known without a look (a file
// we have just made).
void RememberLook(const std::string& dir, const std::string& name,
                  const struct stat& st,
                  std::optional<uint8_t> attr = std::nullopt);
// The attributes of the entry `name` of the folder `folder` (open as
// `dir_fd`, host folder `dir`), stat()ed as `st`: those remembered with
// what was seen of it (LookUpEntry's `kind_only`) while that holds, else
// read and then remembered with it.
uint8_t SeenOrReadAttributes(const CachedFolder& folder, int dir_fd,
                             const std::string& dir, const std::string& name,
                             const struct stat& st);
// Our own rename of the entry `from_name` of `from_dir` to `to_name` of
// `to_dir`, made just now (NoteOwnChange of both names): what was seen of
// a file (`file`) is then seen of it under its new name. `linked`: the
// new name was made first and the old one removed after it, in that order.
void NoteOwnRename(const std::string& from_dir, const std::string& from_name,
                   const std::string& to_dir, const std::string& to_name,
                   bool file, bool linked = false);
// Takes back what our renames took along: another program changed a name
// or an entry's attributes in a kept folder.
void ForgetCarriedSeen();
// Takes back the looks remembered at entries called `name`, in any folder
// and in any case, and what was seen of a file so called (LookUpEntry's
// `kind_only`): in the folder watched as `wd`, or in any where it is below 0.
void ForgetLooks(std::string_view name, int wd = -1);

// The host folder a DOS folder name leads to, with or without its final
// separator: 0, 3 when there is no such folder, 15 for a drive not mapped,
// or the error that kept the folder from being looked at.
int FolderOf(std::string_view name, std::string* host);

// 3 for a folder that is not there, else the error that kept it from being
// opened or read.
int FolderError(int host_errno);

std::string JoinHost(const std::string& dir, std::string_view name);

}  // namespace dos
