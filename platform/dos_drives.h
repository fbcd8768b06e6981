// DOS drives and the places on them, as the DOS view shows them on any
// host: the current drive and directory, free space, whether two folders
// lie on one file system, and the DOS form of host paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// Whether a rename can carry files between two existing folders: both on
// one drive and, on the host, on one mounted file system. 3 when either
// folder is not there.
int SameFileSystem(std::string_view dir_a, std::string_view dir_b, bool* same);
// The current drive's letter ('A'..'Z'), or 0 when the host's current
// directory lies under no mapped drive.
char CurrentDrive();
// The current directory of the current drive in full DOS form, e.g.
// "C:\GATE" or "C:\".
std::string CurrentDirectory();
// Free bytes of a drive (0 the current one, 1 = A), or -1 for a drive that
// does not exist. The free-space setting of the layer stands in for the
// host's figure of every existing drive.
int64_t DiskFreeBytes(int drive);
// Free bytes where files of a folder go (empty: the current one), which a
// file system mounted there has of its own; -1 for a folder that is not
// there. The free-space setting stands in as for DiskFreeBytes.
int64_t FolderFreeBytes(std::string_view folder);

// Host path of a DOS name as the layer resolves it (for tools and tests);
// false when its drive is not mapped.
bool HostPath(std::string_view dos_name, std::string* host);
// DOS form of a host path, e.g. "/srv/fido/c/gate" -> "C:\gate"; "Z:\..."
// when no other mapping holds it.
std::string DosPathOfHost(std::string_view host_path);

}  // namespace dos
