// Win32 error codes as the DOS error numbers the programs report.
#pragma once

#include <cstdint>

namespace dos {

// Maps a GetLastError() value onto the nearest DOS error number; `fallback`
// is used for errors with no closer DOS meaning (100 for reads, 101 for
// writes).
int ErrorFromWin32(uint32_t code, int fallback);
// The same for the calling thread's last error.
int LastError(int fallback);

}  // namespace dos
