// Settings of the platform layer that stand in for what a host cannot
// arrange on demand. Each is read from the environment on every call, so a
// change takes effect at once; an unset or malformed value means the host's
// own behaviour.
#pragma once

#include <cstdint>

namespace dos {

// TWEMS_PAGES=<n>: the emulated expanded-memory driver is installed with n
// free 16 KB pages (at most 2048, the 32 MB LIM EMS 4.0 can address).
// Negative when it is not installed.
int32_t EmsPagesSetting();
// TWEMS_FAIL_MAP=<k>: the k-th Map Handle Page call of the process (counted
// from 1) fails. 0 when none does.
int64_t EmsFailMapSetting();
// TWEMS_NO_FRAME=1: Get Page Frame Address fails.
bool EmsNoFrameSetting();
// TWDISKFREE=<bytes>: the free bytes every existing drive reports.
// Negative when the host is asked.
int64_t DiskFreeSetting();

}  // namespace dos
