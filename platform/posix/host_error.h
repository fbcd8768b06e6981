// Host errno values as the DOS error numbers the programs report.
#pragma once

namespace dos {

// Maps a host errno value onto the nearest DOS error number; `fallback` is
// used for errors with no closer DOS meaning (100 for reads, 101 for writes).
int ErrorFromErrno(int host_errno, int fallback);

// kPathNotFound for a folder that is not there, else the error that kept
// it from being opened or read.
int FolderError(int host_errno);

}  // namespace dos
