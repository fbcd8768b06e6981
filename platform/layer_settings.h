// Settings of the platform layer itself: what a host cannot arrange for a
// test or a demonstration (the clock, the free space of a disk, expanded
// memory) and where the final screen may be kept. All of them come from the
// environment, so a test sets them the same way for its own process and for
// the programs it runs; each is read when it is used.
//
//   TWCLOCK=HH:MM:SS     the time of day every clock reading gives
//   TWSCREEN_DUMP=FILE   at the end, the 80x25 screen goes to this host file
//                        as 4000 bytes, character and attribute per cell
//   TWDISKFREE=BYTES     the free space every drive reports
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

}  // namespace dos
