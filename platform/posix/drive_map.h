// The POSIX drive map (platform/drive_map.h: TWDRIVE_<letter>, Z: the host
// root by default) and what its callers here ask of it beyond that: host
// paths in canonical form, the entries the view shows with their stat(),
// and what the folders' cache remembers of them. The mapping is read from
// the environment once for the calls a look at changes holds.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/host_fs.h"

namespace dos {

class CachedFolder;

// DriveOfHost for a path the kernel gave in canonical form already
// (getcwd, /proc/self/exe), which is not resolved again.
char DriveOfCanonicalHost(const std::string& host_path,
                          std::vector<std::string>* levels);
// DosPathOfHost for such a path.
std::string DosPathOfCanonicalHost(const std::string& host_path);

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

}  // namespace dos
