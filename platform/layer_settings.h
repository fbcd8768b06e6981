// Settings of the platform layer itself: what a host cannot arrange for a
// test or a demonstration (the clock, the free space of a disk, expanded
// memory), where the final screen may be kept, how long a run waits for
// another, and how long a child program may run. All of them come from the
// environment, so a test sets them the same way for its own process and for
// the programs it runs; each is read when it is used.
//
//   TWCLOCK=HH:MM:SS     the time of day every clock reading gives
//   TWSCREEN_DUMP=FILE   at the end, the 80x25 screen goes to this host file
//                        as 4000 bytes, character and attribute per cell
//   TWDISKFREE=BYTES     the free space every existing drive reports
//   TWEMS_PAGES=N        the emulated expanded-memory driver is installed,
//                        with N free 16 KB pages (at most 2048, the 32 MB
//                        LIM EMS 4.0 addresses); without it there is none
//   TWEMS_FAIL_MAP=K     the K-th Map Handle Page call of the process
//                        (counted from 1) fails
//   TWEMS_NO_FRAME=1     Get Page Frame Address fails
//   TWLOCK_WAIT=SECONDS  how long a run waits for another run of ours to let
//                        go of its gateway spool, or of tw2uupc's swap file
//                        or answer folder (at most 86400, a day); the run's
//                        own default without it
//   TWCHILD_LIMIT=SECONDS  a child program that has not ended after this
//                        many seconds (1 to 86400; 120 otherwise) is ended,
//                        with everything it started
//   TWSETTLE_SECONDS=SECONDS  where no lease can be had on a file that is to
//                        be moved, how long after its last change it waits
//                        (0 to 86400; 5 otherwise)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dos {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// TWCLOCK, when it holds a valid time of day.
std::optional<TimeOfDay> ClockSetting();
// TWSCREEN_DUMP; empty when unset.
std::string ScreenDumpSetting();
// TWDISKFREE, when it holds a whole number of bytes.
std::optional<int64_t> FreeSpaceSetting();
// TWEMS_PAGES, when it holds a page count the driver can have.
std::optional<uint16_t> EmsPagesSetting();
// TWEMS_FAIL_MAP, when it holds a whole number.
std::optional<int64_t> EmsFailMapSetting();
// TWEMS_NO_FRAME is "1".
bool EmsNoFrameSetting();
// TWLOCK_WAIT in milliseconds, when it holds a whole number of seconds of
// at most a day.
std::optional<int> LockWaitSetting();
// TWCHILD_LIMIT in seconds, or the default when it holds no valid count.
inline constexpr int kDefaultChildLimitSeconds = 120;
int ChildLimitSetting();
// TWSETTLE_SECONDS, or the default when it holds no valid count.
inline constexpr int kDefaultSettleSeconds = 5;
int SettleSetting();

}  // namespace dos
