// The host's change notification of folders, which the folder cache keeps
// its listings current by, and the mount table's changes beside it. Linux
// gives both (inotify, a poll of /proc/self/mounts); a host without them
// gives no watch, and the cache then lists a folder afresh for each use.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// What one notice tells of a watched folder.
enum ChangeKind : uint32_t {
  kNameAdded = 1u << 0,     // a name came in: made, or renamed to here
  kNameRemoved = 1u << 1,   // a name left: erased, or renamed away
  kAttributesChanged = 1u << 2,  // of the named entry, or without a name
                                 // of the folder itself
  kFolderGone = 1u << 3,    // the folder itself was erased, moved or
                            // unmounted: what its path names may differ
  kWatchEnded = 1u << 4,    // the host ended the watch itself
  kChangesLost = 1u << 5,   // the queue overflowed: anything may have changed
};

struct FolderChange {
  int watch = -1;  // as WatchFolder gave it
  uint32_t kinds = 0;
  std::string_view name;  // empty for the folder itself
};

// Opens the queue that watches are added to: a descriptor that polls
// readable while notices wait, or -1 where the host gives none.
int OpenChangeQueue();
// Opens the mount table, whose changes poll as POLLPRI, or -1 where the
// host gives none; without it no folder can be kept.
int OpenMountTable();
// Whether a watch can be trusted on the file system of the folder open as
// `fd`: false where changes may come from elsewhere than this kernel.
bool NotifiesReliably(int fd);
// Watches the folder open as `fd` through the queue `queue`: the watch's
// number, or -1. Two paths to one folder get the same number.
int WatchFolder(int queue, int fd);
void EndWatch(int queue, int watch);
// The most a notice takes in a read: a read that left this much room took
// every notice queued when it was made.
std::size_t LongestChange();
// Reads what the queue holds into `buffer`: the bytes read, 0 when it
// ended, or -1 with errno (EAGAIN when nothing waits).
ssize_t ReadChanges(int queue, char* buffer, std::size_t size);
// The notice at `*at` of the `got` bytes read into `buffer`, stepping `*at`
// past it; false past the last.
bool NextChange(const char* buffer, std::size_t got, std::size_t* at,
                FolderChange* change);
// The buffer's alignment a read needs.
inline constexpr std::size_t kChangeAlignment = alignof(uint64_t);

// Whether `path` still leads to the folder open as `fd`, on its mount.
bool LeadsTo(const std::string& path, int fd);

}  // namespace dos
