// Calls on files that Linux gives in a stronger or a cheaper form than
// POSIX: a rename that never replaces (renameat2), and a write-back of a
// file's data apart from a flush of the disk's cache (sync_file_range).
#pragma once

namespace dos {

// Renames `from` (relative to the folder open as `from_dir`) to `to`
// (relative to `to_dir`) only where no entry is named `to`: 0, or the
// host's errno, EEXIST when one is. EINVAL or ENOSYS where neither form of
// the call can be had there: the caller then checks and renames itself.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir,
                      const char* to);

// Starts the write-back of the data of the file open as `fd`, a head start
// for a wait or a flush that follows; nothing where the host has no such
// call.
void StartWriteBack(int fd);
// Waits until the data of `fd` is written back: 0, or the host's errno.
// Where the host cannot wait for that alone, the data is flushed.
int AwaitWriteBack(int fd);

}  // namespace dos
