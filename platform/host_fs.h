// The host calls below the DOS view that each backend folder gives in its
// own host_fs.cc: host paths in, facts about the host out, no DOS rule in
// them. Paths are host paths in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// An environment variable's value; false when it is not set.
bool HostEnv(std::string_view name, std::string* value);

// `name` as an entry of the host folder `dir`, joined with the host's
// separator.
std::string JoinHost(const std::string& dir, std::string_view name);

// Whether `path` leads to a folder, through links.
bool IsHostFolder(const std::string& path);

// The identity of the volume a host folder lies on: two folders with one
// identity can exchange files by renaming. A folder bound elsewhere as well
// has another identity there where the host's renames cross no mount.
// Returns 0, or the DOS error for a folder that cannot be looked at
// (kPathNotFound where the host gives no closer one).
int VolumeOf(const std::string& host_dir, uint64_t* volume);

// The bytes the caller may still write on the volume of a host folder,
// as many as a uint64_t holds at most. Returns 0, or kPathNotFound where
// the host cannot tell.
int VolumeFreeBytes(const std::string& host_dir, uint64_t* bytes);

}  // namespace dos
