// The Windows drive map (platform/drive_map.h): a letter is the host's own
// drive of that letter unless TWDRIVE_<letter> maps it onto a folder (an
// empty value takes it away), so that one TW.CFG serves a Linux and a
// Windows host alike. DOS paths resolve onto host paths in UTF-8
// ("C:\srv\gate\SPOOL"). Beyond the map, the entries the view shows, as
// the host lists them. The mapping is read from the environment on every
// call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/host_fs.h"

namespace dos {

// An entry the DOS view shows: a regular file or a folder (a link to a
// folder counts as the folder); a link to a file or a device never.
struct HostEntry {
  std::string name;     // as the host spells it
  uint32_t attributes;  // FILE_ATTRIBUTE_*
  uint64_t size;
  uint64_t written = 0;  // last write, as a FILETIME's 100 ns ticks
};
bool IsFolder(const HostEntry& entry);

// The entry of `dir` whose own name is `name` but for ASCII case. An 8.3
// alias Windows keeps for a long name never leads to it, and with
// `short_only` only valid 8.3 names count. Returns 0, 2 when there is no
// such entry, or the error that kept the folder from being searched.
int LookUpEntry(const std::string& dir, std::string_view name, bool short_only,
                HostEntry* entry);

// Every entry the view shows in `dir` whose name passes `keep`. Returns 0,
// or the error that kept the folder from being read to its end (3 for a
// folder that is not there): a folder that cannot be read is never empty.
int ListFolder(const std::string& dir, bool (*keep)(std::string_view name,
                                                   const void* context),
               const void* context, std::vector<HostEntry>* entries);

}  // namespace dos
