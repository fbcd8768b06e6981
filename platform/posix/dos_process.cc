#include "platform/dos_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_launch.h"
#include "platform/layer_settings.h"
#include "platform/posix/child_watch.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

// The signal that told the program to stop during the last launch.
int stop_signal = 0;

// The watchdog: a process of its own session that outlives the program
// for an instant, to kill the process group of the launch under way when
// the program is killed. It learns each launch's group, or 0 between
// launches, over a socket only the program holds the other end of, and
// sees the program's end as that socket's end. A forked copy keeps its
// own.
struct Watchdog {
  pid_t owner = 0;
  int socket = -1;
};
Watchdog watchdog;

[[noreturn]] void WatchOver() {
  setsid();
  int32_t group = 0;
  for (;;) {
    int32_t told = 0;
    const ssize_t got = read(0, &told, sizeof told);
    // Only the socket's end is the program's; a watchdog that cannot read
    // has nothing to go by and ends, killing nothing.
    if (got == 0) break;
    if (got != static_cast<ssize_t>(sizeof told)) _exit(0);
    group = told;
  }
  if (group > 0) kill(-group, SIGKILL);
  _exit(0);
}

// Starts the watchdog once a process, before the process is a subreaper:
// started through a child that ends at once, it is no child of the
// program's, whose launches then find only their own. Where the host
// cannot start it, launches go on without: only a killed program's launch
// then outlives it.
void KeepWatchdog() {
  if (watchdog.owner == getpid()) return;
  if (watchdog.socket >= 0) close(watchdog.socket);
  watchdog = Watchdog();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t middle = fork();
  if (middle == 0) {
    // Nothing of the program's stays open in the watchdog, no lock or lease
    // above all: a lease is the open file's, not the descriptor's, and one
    // the watchdog still shared would refuse the program's next look at
    // that file. The middle child lets go of them before the watchdog is
    // made, and the program waits for its end.
    if (dup2(ends[1], 0) != 0) _exit(0);
    CloseFrom(1);
    if (fork() == 0) WatchOver();
    _exit(0);
  }
  close(ends[1]);
  if (middle < 0) {
    close(ends[0]);
    return;
  }
  // A middle child the host cannot reap stays one from before every
  // launch, which the launches leave alone.
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  watchdog = Watchdog{getpid(), ends[0]};
}

// Tells the watchdog which group to kill should the program end now.
void TellWatchdog(pid_t group) {
  const int32_t told = static_cast<int32_t>(group);
  send(watchdog.socket, &told, sizeof told, MSG_NOSIGNAL);
}

// The signals that stop a run, taken while a launch runs rather than
// letting them end the program at once, which would leave what it started.
// The break signals stay ignored: the break key is the child's.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// Takes a stop signal that came; true when one did.
bool TookStopSignal(int signals) {
  const int taken = TakeStopSignal(signals);
  if (taken == 0) return false;
  if (stop_signal == 0) stop_signal = taken;
  return true;
}

// What keeps the host from starting a program; the rest maps as any host
// error does.
int ErrorOfSpawn(int host_errno) {
  switch (host_errno) {
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
      return kInvalidFormat;
    default:
      return ErrorFromErrno(host_errno, kAccessDenied);
  }
}

uint16_t ReturnWordOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) {
    return ReturnWord(kNormalEnd, info.si_status);
  }
  if (info.si_code != CLD_KILLED && info.si_code != CLD_DUMPED) {
    return ReturnWord(kCriticalErrorEnd, 0);
  }
  const int signal_number = info.si_status;
  const bool is_break = signal_number == SIGINT || signal_number == SIGQUIT ||
                        signal_number == SIGTERM || signal_number == SIGHUP;
  return ReturnWord(is_break ? kBreakEnd : kCriticalErrorEnd, signal_number);
}

bool Reap(pid_t pid) {
  pid_t ended;
  do {
    ended = waitpid(pid, nullptr, 0);
  } while (ended < 0 && errno == EINTR);
  return ended == pid;
}

// Kills and reaps every child of this process that was not one before the
// launch, and then theirs, which come to this process as they end; false
// when the children cannot be listed.
bool EndDescendants(const std::vector<pid_t>& before) {
  for (;;) {
    std::vector<pid_t> children;
    if (!ListChildren(&children)) return false;
    std::vector<pid_t> left;
    for (const pid_t pid : children) {
      if (std::find(before.begin(), before.end(), pid) == before.end()) {
        left.push_back(pid);
      }
    }
    if (left.empty()) return true;
    for (const pid_t pid : left) kill(pid, SIGKILL);
    for (const pid_t pid : left) {
      if (!Reap(pid)) return false;
    }
  }
}

// The controlling terminal, when the caller's process group has it: the
// child's group gets it while the child runs, so that the break key and the
// terminal reach the child as they would on DOS.
class Terminal {
 public:
  Terminal() {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && tcgetpgrp(fd_) != getpgrp()) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Terminal() {
    if (fd_ >= 0) close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int Fd() const { return fd_; }
  // Takes the terminal back from the child's group, as a process outside
  // the foreground may only do with SIGTTOU held off.
  void TakeBack() const {
    if (fd_ < 0) return;
    sigset_t ttou;
    sigset_t saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(fd_, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
  }

 private:
  int fd_ = -1;
};

// What the child is started with, and why it could not start.
struct ChildStart {
  const char* path = nullptr;
  char* const* argv = nullptr;
  int terminal = -1;
  volatile int error = 0;
};

// The child until it becomes the program: a process group of its own (in
// the foreground of the terminal when there is one), the break, broken-pipe
// and I/O signals at their defaults, nothing blocked. It shares the
// caller's memory until the program replaces it, so it only makes system
// calls. Unlike posix_spawn it does not set every other signal to its
// default one by one, over a hundred calls a start: no program here sets a
// handler, which the program's start would undo anyway, and another signal
// the caller ignores stays ignored as posix_spawn leaves it.
[[noreturn]] void BecomeProgram(ChildStart* start) {
  if (setpgid(0, 0) != 0 ||
      (start->terminal >= 0 && tcsetpgrp(start->terminal, getpid()) != 0)) {
    start->error = errno;
    _exit(127);
  }
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGIO}) {
    sigaction(signal_number, &by_default, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(start->path, start->argv, environ);
  start->error = errno;
  _exit(127);
}

// Starts the child; 0, or the host's error why it did not start, that
// child reaped already. All signals wait until the child is the program,
// so that none reaches it while it still shares this process's memory.
int StartChild(ChildStart* start, pid_t* pid) {
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);
  const pid_t child = vfork();
  if (child == 0) BecomeProgram(start);
  const int fork_error = errno;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (child < 0) return fork_error;
  if (start->error != 0) {
    Reap(child);
    return start->error;
  }
  *pid = child;
  return 0;
}

// Ignores the break signals for as long as it lives, so that a break meant
// for the child does not end the caller, and then puts back what was there.
class BreakSignalsIgnored {
 public:
  BreakSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~BreakSignalsIgnored() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  BreakSignalsIgnored(const BreakSignalsIgnored&) = delete;
  BreakSignalsIgnored& operator=(const BreakSignalsIgnored&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The child's end, leaving it a zombie, whose number its group keeps.
bool AwaitExit(pid_t pid, siginfo_t* info) {
  int rc;
  do {
    *info = siginfo_t();
    rc = waitid(P_PID, static_cast<id_t>(pid), info, WEXITED | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  return rc == 0 && info->si_pid == pid;
}

}  // namespace

int ExecuteProgram(std::string_view program, std::string_view command_tail) {
  std::string host;
  // The memory of a child that never came back is not free for another.
  if (ChildUnsettled()) return kNotEnoughMemory;
  if (int rc = FindProgram(program, &host); rc != kOk) return rc;
  std::vector<pid_t> before;
  stop_signal = 0;
  KeepWatchdog();
  if (!CollectOrphans() || !ListChildren(&before)) return kNotEnoughMemory;
  std::vector<std::string> words = SplitCommandTail(command_tail);
  std::vector<char*> argv;
  argv.push_back(host.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const Terminal terminal;
  const BreakSignalsIgnored ignored;
  // Blocked, a stop signal waits to be read here even while ignored.
  const sigset_t stops = StopSignals();
  sigset_t mask_before;
  sigprocmask(SIG_BLOCK, &stops, &mask_before);
  const int signals = WatchStopSignals(stops);
  const auto unblock = [&] {
    if (signals >= 0) {
      // One that came as the child ended stops the run all the same.
      TookStopSignal(signals);
      EndStopWatch(signals);
    }
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  };
  // What the program has written so far comes before what the child writes.
  std::fflush(nullptr);
  // Taken before the child exists, so that no launch of the child's own
  // can have a limit that ends before this one.
  const int64_t deadline = NowMs() + int64_t{ChildLimitSetting()} * 1000;
  pid_t pid = 0;
  ChildStart start;
  start.path = host.c_str();
  start.argv = argv.data();
  start.terminal = terminal.Fd();
  const int rc = StartChild(&start, &pid);
  if (rc != 0) {
    unblock();
    return ErrorOfSpawn(rc);
  }
  TellWatchdog(pid);
  int taken = 0;
  Waited waited = AwaitEnd(pid, deadline, signals, &taken);
  if (taken != 0 && stop_signal == 0) stop_signal = taken;
  // The child is not reaped before its whole group is killed, so that the
  // group's number cannot pass to another meanwhile.
  if (waited != Waited::kEnded) kill(-pid, SIGKILL);
  siginfo_t info;
  const bool ended = AwaitExit(pid, &info);
  kill(-pid, SIGKILL);
  if (ended) TellWatchdog(0);
  // A child killed once the limit has passed was ended by it, whichever of
  // the launch's programs saw the limit first: an interpreter that ends its
  // own child at its limit ends killed.
  if (waited == Waited::kEnded && ended && info.si_code != CLD_EXITED &&
      NowMs() >= deadline) {
    waited = Waited::kTimeLimit;
  }
  const bool settled = ended && Reap(pid) && EndDescendants(before);
  terminal.TakeBack();
  unblock();
  LookAgain();
  if (!settled) {
    NoteChildUnsettled();
    return kNotEnoughMemory;
  }
  switch (waited) {
    case Waited::kStopped:
      NoteChildEnd(ReturnWord(kBreakEnd, stop_signal));
      return kOk;
    case Waited::kEnded:
      NoteChildEnd(ReturnWordOf(info));
      return kOk;
    case Waited::kTimeLimit:
      NoteChildEnd(ReturnWord(kTimeLimitEnd, 0));
      return kOk;
    case Waited::kNotWatched:
      break;
  }
  NoteChildEnd(ReturnWord(kCriticalErrorEnd, 0));
  return kNotEnoughMemory;
}

int ExecuteInPlace(std::string_view program, std::string_view command_tail) {
  std::string host;
  if (int rc = FindProgram(program, &host); rc != kOk) return rc;
  std::vector<std::string> words = SplitCommandTail(command_tail);
  std::vector<char*> argv;
  argv.push_back(host.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // A program that does not start leaves the caller's signals as they were.
  constexpr int kReset[] = {SIGINT, SIGQUIT, SIGPIPE, SIGIO};
  struct sigaction saved_actions[std::size(kReset)];
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < std::size(kReset); ++i) {
    sigaction(kReset[i], &by_default, &saved_actions[i]);
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t saved_mask;
  sigprocmask(SIG_SETMASK, &none, &saved_mask);
  execve(host.c_str(), argv.data(), environ);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  for (std::size_t i = 0; i < std::size(kReset); ++i) {
    sigaction(kReset[i], &saved_actions[i], nullptr);
  }
  return ErrorOfSpawn(error);
}

int StopSignal() { return stop_signal; }

void EndAsChildEnded(uint16_t word) {
  const int how = word >> 8;
  if (how == kNormalEnd) std::exit(word & 0xFF);
  const int signal_number =
      how == kTimeLimitEnd || (word & 0xFF) == 0 ? SIGKILL : word & 0xFF;
  std::fflush(nullptr);
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  // A signal that does not end a process by default cannot be passed on.
  raise(SIGKILL);
  std::abort();
}

}  // namespace dos
