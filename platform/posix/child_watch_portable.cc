#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/posix/child_watch.h"

// POSIX lists no process's children and makes no process the reaper of
// its descendants' orphans: what a child started in a process group or a
// session of its own outlives the launch, where Linux ends it too. The
// child's own group is still ended after it.
namespace dos {
namespace {

// The stop signals being watched; one launch at a time watches them.
sigset_t watched_stops;

// A wait wakes at least this often, in case the child's SIGCHLD went to
// another thread, which would drop it.
constexpr int64_t kLongestSleepMs = 10;

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool Ended(pid_t pid, bool* failed) {
  siginfo_t info = {};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid), &info,
                WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  *failed = rc != 0;
  return rc == 0 && info.si_pid == pid;
}

}  // namespace

// Only the descriptors that are open, as /dev/fd lists them: a loop up to
// the limit of open files would make a million calls where it is high.
void CloseFrom(int lowest) {
  DIR* open_fds = opendir("/dev/fd");
  if (open_fds == nullptr) {
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = lowest; fd < (most > 0 ? most : 1024); ++fd) {
      close(static_cast<int>(fd));
    }
    return;
  }
  std::vector<int> open;
  const int listing = dirfd(open_fds);
  while (const struct dirent* entry = readdir(open_fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && fd >= lowest &&
        fd != listing) {
      open.push_back(static_cast<int>(fd));
    }
  }
  closedir(open_fds);
  for (const int fd : open) close(fd);
}

bool CollectOrphans() { return true; }

bool ListChildren(std::vector<pid_t>* children) {
  children->clear();
  return true;
}

int WatchStopSignals(const sigset_t& stops) {
  watched_stops = stops;
  return 0;
}

int TakeStopSignal(int watch) {
  if (watch < 0) return 0;
  const struct timespec now = {0, 0};
  const int taken = sigtimedwait(&watched_stops, nullptr, &now);
  return taken > 0 ? taken : 0;
}

void EndStopWatch(int) {}

Waited AwaitEnd(pid_t pid, int64_t deadline, int watch, int* stop) {
  // SIGCHLD is held back while waiting, so that the wait below takes it
  // instead of its being dropped.
  sigset_t wake;
  if (watch >= 0) {
    wake = watched_stops;
  } else {
    sigemptyset(&wake);
  }
  sigaddset(&wake, SIGCHLD);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &child, &saved);
  Waited waited = Waited::kNotWatched;
  for (;;) {
    *stop = TakeStopSignal(watch);
    if (*stop != 0) {
      waited = Waited::kStopped;
      break;
    }
    bool failed = false;
    if (Ended(pid, &failed)) {
      waited = Waited::kEnded;
      break;
    }
    if (failed) break;
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      waited = Waited::kTimeLimit;
      break;
    }
    const int64_t sleep_ms = std::min(left, kLongestSleepMs);
    const struct timespec pause = {
        static_cast<time_t>(sleep_ms / 1000),
        static_cast<long>(sleep_ms % 1000) * 1000000L};
    siginfo_t info;
    const int taken = sigtimedwait(&wake, &info, &pause);
    if (taken > 0 && taken != SIGCHLD) {
      *stop = taken;
      waited = Waited::kStopped;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return waited;
}

}  // namespace dos
