/*
 * Runs a program under a time limit and reports its wall time, peak memory and way of ending.
 * RunTimed does so from the calling process until StartLauncher has forked a helper; from then on
 * it sends each request down one pipe, the helper runs it through RunHere, and the result returns
 * on a second pipe. Replies carry no tag, so requests must go one at a time. SIGINT and SIGTERM
 * only set a flag, which AwaitEnd checks to end the running program.
 */
#include "bench/run_timer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The type a signal handler may write without tearing; volatile makes the loop in AwaitEnd read it
// afresh.
volatile sig_atomic_t stop_requested = 0;

void NoteStop(int) { stop_requested = 1; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

[[noreturn]] void StartChild(const TimedLaunch& launch, char** argv,
                             char** envp) {
  // A new session also means a new process group with the child's pid as its number, which RunHere
  // needs to kill the child's helpers with it.
  setsid();
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(launch.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // 125, 126 and 127 tell which step failed: opening the files, chdir or execve. They reach the
  // caller as an ordinary exit_code.
  if (in < 0 || out < 0) _exit(125);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // Comes after the log is opened, so a relative log path counts from the launching process's
  // folder, but a relative program path from cwd.
  if (chdir(launch.cwd.c_str()) != 0) _exit(126);
  execve(launch.program.c_str(), argv, envp);
  _exit(127);
}

// Waits for the child's end through a pidfd, so the limit costs no polling;
// false when the limit passed or a stop was asked for first.
bool AwaitEnd(pid_t pid, double deadline, RunEnd* why) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Without pidfds (kernels before 5.3) the run simply has no limit.
  if (pidfd < 0) return true;
  bool ended = false;
  while (true) {
    if (stop_requested) {
      *why = RunEnd::kInterrupted;
      break;
    }
    const double left = deadline - Now();
    if (left <= 0) {
      *why = RunEnd::kOverLimit;
      break;
    }
    pollfd p{pidfd, POLLIN, 0};
    // The added 1 rounds up: with 0.0004 s left the product is cut to 0, and poll would return at
    // once and spin until the deadline.
    const int rc = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (rc > 0) {
      ended = true;
      break;
    }
    if (rc < 0 && errno != EINTR) {
      ended = true;  // cannot wait with a limit; wait without one
      break;
    }
  }
  close(pidfd);
  return ended;
}

TimedResult RunHere(const TimedLaunch& launch, double limit_seconds) {
  TimedResult result;
  std::vector<std::string> words;
  words.push_back(launch.program);
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // execve takes pointers to non-const characters and `launch` is const, hence the copies. They
  // are made before the clock starts.
  std::vector<std::string> env = launch.env;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) StartChild(launch, argv.data(), envp.data());

  RunEnd why = RunEnd::kExited;
  if (!AwaitEnd(pid, start + limit_seconds, &why)) {
    // The child leads its own process group: its helpers go with it.
    kill(-pid, SIGKILL);
    // The group exists only once the child has run setsid; this second kill reaches a child that
    // has not got that far.
    kill(pid, SIGKILL);
  }
  int status = 0;
  rusage usage{};
  pid_t ended;
  do {
    // wait4 gives the usage of this one child, so an earlier, larger program does not show in the
    // peak.
    ended = wait4(pid, &status, 0, &usage);
  } while (ended < 0 && errno == EINTR);
  result.seconds = Now() - start;
  result.peak_rss_kb = usage.ru_maxrss;
  // Checked first, because a program killed for the limit or a stop would otherwise be reported as
  // kSignalled.
  if (why != RunEnd::kExited) {
    result.end = why;
  } else if (ended == pid && WIFEXITED(status)) {
    result.end = RunEnd::kExited;
    result.exit_code = WEXITSTATUS(status);
  } else {
    result.end = RunEnd::kSignalled;
  }
  return result;
}

// The launcher's pipes, seen from this side; -1 while there is none.
int request_fd = -1;
int reply_fd = -1;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the pipe: the other side is gone, and a half-read value counts as a failure.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SendWord(int fd, const std::string& word) {
  // The length goes in the host's byte order, which suits both ends since one is a fork of the
  // other.
  const uint32_t size = static_cast<uint32_t>(word.size());
  return WriteAll(fd, &size, sizeof size) && WriteAll(fd, word.data(), size);
}

bool ReceiveWord(int fd, std::string* word) {
  uint32_t size = 0;
  if (!ReadAll(fd, &size, sizeof size)) return false;
  word->resize(size);
  return ReadAll(fd, word->data(), size);
}

// A request: limit, program, cwd, log, the argument count, the arguments,
// the environment.
bool SendRequest(int fd, const TimedLaunch& launch, double limit_seconds) {
  bool sent = WriteAll(fd, &limit_seconds, sizeof limit_seconds) &&
              SendWord(fd, launch.program) && SendWord(fd, launch.cwd) &&
              SendWord(fd, launch.log) &&
              SendWord(fd, std::to_string(launch.args.size()));
  for (const std::string& arg : launch.args) sent = sent && SendWord(fd, arg);
  for (const std::string& entry : launch.env) {
    sent = sent && SendWord(fd, entry);
  }
  // An empty word ends the environment, so no entry may itself be empty. Arguments are counted
  // instead and may be.
  return sent && SendWord(fd, "");
}

bool ReceiveRequest(int fd, TimedLaunch* launch, double* limit_seconds) {
  std::string count;
  if (!ReadAll(fd, limit_seconds, sizeof *limit_seconds) ||
      !ReceiveWord(fd, &launch->program) || !ReceiveWord(fd, &launch->cwd) ||
      !ReceiveWord(fd, &launch->log) || !ReceiveWord(fd, &count)) {
    return false;
  }
  launch->args.resize(std::strtoul(count.c_str(), nullptr, 10));
  for (std::string& arg : launch->args) {
    if (!ReceiveWord(fd, &arg)) return false;
  }
  launch->env.clear();
  std::string entry;
  while (ReceiveWord(fd, &entry)) {
    if (entry.empty()) return true;
    launch->env.push_back(entry);
  }
  return false;
}

[[noreturn]] void ServeLaunches(int requests, int replies) {
  TimedLaunch launch;
  double limit = 0;
  while (ReceiveRequest(requests, &launch, &limit)) {
    const TimedResult result = RunHere(launch, limit);
    // The result travels as raw bytes, so TimedResult must stay free of pointers and of members
    // that own memory.
    if (!WriteAll(replies, &result, sizeof result)) break;
  }
  _exit(0);
}

}  // namespace

bool StartLauncher() {
  int requests[2];
  int replies[2];
  if (pipe2(requests, O_CLOEXEC) != 0) return false;
  if (pipe2(replies, O_CLOEXEC) != 0) {
    close(requests[0]);
    close(requests[1]);
    return false;
  }
  // Stop signals reach both sides: the launcher ends the running program
  // and answers, and this side cleans up.
  CatchStopSignals();
  const pid_t pid = fork();
  if (pid == 0) {
    // With its own copy of this end open, the launcher would never see the pipe end and would wait
    // on after the parent is gone.
    close(requests[1]);
    close(replies[0]);
    ServeLaunches(requests[0], replies[1]);
  }
  close(requests[0]);
  close(replies[1]);
  if (pid < 0) {
    close(requests[1]);
    close(replies[0]);
    return false;
  }
  request_fd = requests[1];
  reply_fd = replies[0];
  // A launcher that is gone shows as a failed run, not as the end of this
  // process; the launcher keeps the default its programs inherit.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

TimedResult RunTimed(const TimedLaunch& launch, double limit_seconds) {
  if (request_fd < 0) return RunHere(launch, limit_seconds);
  TimedResult result;
  if (!SendRequest(request_fd, launch, limit_seconds) ||
      !ReadAll(reply_fd, &result, sizeof result)) {
    // A fresh result, since a broken read may have filled part of the other one.
    return TimedResult();
  }
  return result;
}

void CatchStopSignals() {
  struct sigaction action {};
  // The flags stay zero, so SA_RESTART is off and interrupted calls fail with EINTR; the loops
  // above retry for that reason.
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }
