// Host errno values as the DOS error numbers the programs report.
#pragma once

namespace dos {

// Maps a host errno value onto the nearest DOS error number; `fallback` is
// used for errors with no closer DOS meaning (100 for reads, 101 for writes).
int ErrorFromErrno(int host_errno, int fallback);

}  // namespace dos
