// What the host gives for watching a launched child and all it starts.
// Linux lets the launcher become the reaper of its descendants' orphans
// (PR_SET_CHILD_SUBREAPER) and list its children (/proc), wait for one
// child's end beside other events (pidfd_open) and read the stop signals
// as a descriptor (signalfd). POSIX has none of these: there the child's
// process group is all that is ended, and the wait is one for signals with
// a time limit (sigtimedwait).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace dos {

// Closes every descriptor from `lowest` on.
void CloseFrom(int lowest);

// Makes this process the one the orphans of what it starts come to, rather
// than to init, so that it can find and end them; false where the host
// refuses. Where the host has no such thing, true, and nothing changes.
bool CollectOrphans();
// The children of this process, those of every thread; false when the host
// cannot say. Where the host cannot list them, none are listed: only the
// child's process group is then ended after it.
bool ListChildren(std::vector<pid_t>* children);

// A watch of the stop signals `stops`, which the caller has blocked: a
// number for the calls below, or -1 where none could be made.
int WatchStopSignals(const sigset_t& stops);
// The stop signal that came, taken, or 0 when none has.
int TakeStopSignal(int watch);
void EndStopWatch(int watch);

enum class Waited { kEnded, kTimeLimit, kStopped, kNotWatched };
// Waits for the end of the child `pid` until `deadline` (the monotonic
// clock's, in milliseconds), or until a stop signal comes on `watch`
// (taken into `*stop`), without taking the child's status.
Waited AwaitEnd(pid_t pid, int64_t deadline, int watch, int* stop);

}  // namespace dos
