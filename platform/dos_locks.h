// Locks that keep runs of ours out of each other's way. DOS ran one program
// at a time; a host runs timers, cron and a sysop by hand side by side, so
// what DOS gave for free is taken explicitly here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"

namespace dos {

// A lock this process holds on a folder.
struct FolderLock {
  std::intptr_t handle = kNoHandle;
};

// Takes an exclusive lock covering the folder `dir` (a DOS path), waiting up
// to `wait_ms` milliseconds while another process holds it. The lock leaves
// nothing in the folder that a DOS listing shows, and no child program
// inherits it. A folder this process has locked already is locked again at
// once (the locks are counted), so nested locks of one folder never wait
// for themselves. Returns 0; 3 when there is no such folder; 33 when another
// process still holds it after the wait; 50 when the host file system
// cannot lock there.
int LockFolder(std::string_view dir, int wait_ms, FolderLock* lock);
// Lets go of a lock LockFolder took; the process's end does too.
void UnlockFolder(FolderLock* lock);

}  // namespace dos
