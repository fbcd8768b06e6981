// Questions about host folders that only tools ask, and the one host write
// they make: whether two folders can exchange files by renaming, whether a
// folder can keep the hidden and system attributes, whether a user may
// write in a folder, and replacing a file's content in one step. Paths
// here are host paths, as the tools take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Sets `*same` when two existing host entries lie on one file system, so
// that a rename can move a file from one to the other. Returns 0, or the
// DOS error number for an entry that cannot be reached (2, 3, 5).
int SameFileSystem(const std::string& a, const std::string& b, bool* same);
// Sets `*same` when two existing host entries of one file system are also
// reached through one mount of it: a rename crosses no mount, not even a
// bind mount of the same file system. Returns 0, or as above.
int SameMount(const std::string& a, const std::string& b, bool* same);

// Where files below a folder keep the hidden and system attributes.
enum class AttributeStore : uint8_t {
  kNone,                // nowhere: the attributes cannot be set there
  kExtendedAttributes,  // the extended attribute user.DOSATTRIB
  kFatAttributes,       // a vfat mount's own attribute byte
  kHostAttributes,      // the host file system's own (Windows)
};
// Asks the file system of an existing host entry; no file is written.
// Returns 0, or a DOS error number for an entry that cannot be reached.
int AttributeStoreOf(const std::string& path, AttributeStore* store);

// The login name of the user running this program; its number when the
// host knows no name for it.
std::string CallerName();

// Whether `user` (a login name) may make, rename and delete entries in
// each of `folders`, as the kernel decides it for that user: permission
// bits, access lists and read-only mounts all count. For another user than
// the caller a child takes the user's identity (user, group and the
// groups it belongs to) and asks there, which only root may do. `causes`
// gets one text per folder: empty where the user may write, else the
// host's reason, such as "Permission denied". Returns an empty text, or
// why nothing could be asked.
std::string WritableBy(const std::string& user,
                       const std::vector<std::string>& folders,
                       std::vector<std::string>* causes);
// The same for opening each of `files` for reading and writing, as the
// converters open TW.CFG.
std::string OpenableBy(const std::string& user,
                       const std::vector<std::string>& files,
                       std::vector<std::string>* causes);
// The name of `user`'s own group; empty when the host knows no such user.
std::string GroupOf(const std::string& user);

// Whether the file system of the existing host folder `folder` gives
// write leases on files there, as the converters take them to see other
// programs' opens. A file of the caller's is made for the question, with
// no name where the host can, and is gone afterwards. Returns 0, or a DOS
// error number for a folder where no file can be made.
int LeasesIn(const std::string& folder, bool* given);

// Replaces the content of an existing regular file: `content` goes to a new
// file beside it that gets the old one's permission bits, owner (where the
// caller may set it) and stored DOS attributes, and is then renamed over
// it. Readers see the old content or the new, never a mixture. Returns 0,
// or a DOS error number; on an error the old file is as it was.
int ReplaceHostFile(const std::string& path, std::string_view content);

}  // namespace dos
