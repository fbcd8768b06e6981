#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/child_watch.h"

namespace dos {
namespace {

// The process that made itself the subreaper of what it starts; a forked
// copy is not one.
pid_t subreaper = 0;

// Appends the numbers in the text of a children file.
void AddNumbers(const std::string& text, std::vector<pid_t>* pids) {
  const char* at = text.c_str();
  char* end = nullptr;
  for (long pid = std::strtol(at, &end, 10); end != at;
       pid = std::strtol(at, &end, 10)) {
    pids->push_back(static_cast<pid_t>(pid));
    at = end;
  }
}

// Reads the whole of a host list from its start, with `fd` kept open for
// the next reading.
bool ReadWhole(int fd, std::string* text) {
  char block[512];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// The host's lists of this process's threads and of its main thread's
// children, open from the first launch on: each launch reads them twice,
// and opening them again each time would cost more than reading them. A
// forked copy holds its parent's, and opens its own.
struct OpenLists {
  pid_t owner = 0;
  DIR* tasks = nullptr;
  int main_children = -1;
};
OpenLists open_lists;

bool OpenListsOfThisProcess() {
  const pid_t self = getpid();
  if (open_lists.owner == self) {
    rewinddir(open_lists.tasks);
    return true;
  }
  if (open_lists.tasks != nullptr) closedir(open_lists.tasks);
  if (open_lists.main_children >= 0) close(open_lists.main_children);
  open_lists = OpenLists();
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  const std::string name =
      "/proc/self/task/" + std::to_string(self) + "/children";
  const int children = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (children < 0) {
    closedir(tasks);
    return false;
  }
  open_lists = OpenLists{self, tasks, children};
  return true;
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void CloseFrom(int lowest) {
  close_range(static_cast<unsigned>(lowest), ~0U, 0);
}

bool CollectOrphans() {
  if (subreaper == getpid()) return true;
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return false;
  subreaper = getpid();
  return true;
}

bool ListChildren(std::vector<pid_t>* children) {
  children->clear();
  if (!OpenListsOfThisProcess()) return false;
  const std::string main_thread = std::to_string(open_lists.owner);
  for (;;) {
    errno = 0;
    const struct dirent* task = readdir(open_lists.tasks);
    if (task == nullptr) return errno == 0;
    if (task->d_name[0] == '.') continue;
    std::string text;
    if (task->d_name == main_thread) {
      if (!ReadWhole(open_lists.main_children, &text)) return false;
      AddNumbers(text, children);
      continue;
    }
    const std::string name =
        std::string("/proc/self/task/") + task->d_name + "/children";
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    // A thread that has ended meanwhile has no children to list.
    if (fd < 0 && errno == ENOENT) continue;
    const bool read_whole = fd >= 0 && ReadWhole(fd, &text);
    if (fd >= 0) close(fd);
    if (!read_whole) return false;
    AddNumbers(text, children);
  }
}

int WatchStopSignals(const sigset_t& stops) {
  return signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
}

int TakeStopSignal(int watch) {
  struct signalfd_siginfo info;
  if (read(watch, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return 0;
  }
  return static_cast<int>(info.ssi_signo);
}

void EndStopWatch(int watch) { close(watch); }

Waited AwaitEnd(pid_t pid, int64_t deadline, int watch, int* stop) {
  // glibc 2.36 declares pidfd_open without C linkage.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return Waited::kNotWatched;
  Waited waited = Waited::kNotWatched;
  for (;;) {
    const int64_t left = std::max<int64_t>(0, deadline - NowMs());
    struct pollfd ready[2] = {{pidfd, POLLIN, 0}, {watch, POLLIN, 0}};
    const int rc = poll(ready, watch >= 0 ? 2 : 1,
                        static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (rc > 0 && (ready[1].revents & POLLIN) != 0) {
      *stop = TakeStopSignal(watch);
      if (*stop != 0) {
        waited = Waited::kStopped;
        break;
      }
    }
    if (rc > 0 && (ready[0].revents & POLLIN) != 0) {
      waited = Waited::kEnded;
      break;
    }
    if (rc == 0 && left == 0) {
      waited = Waited::kTimeLimit;
      break;
    }
    if (rc < 0 && errno != EINTR) break;
  }
  close(pidfd);
  return waited;
}

}  // namespace dos
