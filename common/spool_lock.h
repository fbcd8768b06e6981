// One run at a time per gateway spool: runs from timers, cron and by hand,
// of either converter, keep off a spool another run is working on.
#pragma once

#include <string_view>

// How long a run waits for another run's hold on its spool to end when
// TWLOCK_WAIT does not say.
inline constexpr int kDefaultSpoolWaitMs = 10000;

enum class SpoolLock {
  kHeld,        // the run holds the spool until it ends
  kBusy,        // another run still held it after the wait
  kCannotLock,  // the host file system there cannot lock
  kNoFolder,    // not even the spool's drive is there: nothing to keep apart
};

// Locks the gateway spool folder `spool_dir` for the rest of the run. A
// spool not made yet is covered through the nearest existing folder above
// it, so that the run that makes it holds it all the same.
SpoolLock LockGatewaySpool(std::string_view spool_dir);
