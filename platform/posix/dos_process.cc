#include "platform/dos_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

// The high byte of a return word: how the child ended.
constexpr uint16_t kNormalEnd = 0;
constexpr uint16_t kBreakEnd = 1;
constexpr uint16_t kCriticalErrorEnd = 2;

uint16_t return_word = 0;
// A child whose end could not be learned may still be at work (and so may
// what it started), writing files a later child would be taken to have
// written. DOS runs one child at a time: none starts after it.
bool child_unsettled = false;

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

uint16_t Word(uint16_t end, int low_byte) {
  return static_cast<uint16_t>(end << 8 | (low_byte & 0xFF));
}

uint16_t ReturnWordOf(int status) {
  if (WIFEXITED(status)) return Word(kNormalEnd, WEXITSTATUS(status));
  if (!WIFSIGNALED(status)) return Word(kCriticalErrorEnd, 0);
  const int signal_number = WTERMSIG(status);
  const bool is_break = signal_number == SIGINT || signal_number == SIGQUIT ||
                        signal_number == SIGTERM || signal_number == SIGHUP;
  return Word(is_break ? kBreakEnd : kCriticalErrorEnd, signal_number);
}

// The host file a program path leads to, the way the DOS view shows files.
int FindProgram(std::string_view program, std::string* host) {
  DosLocation where;
  if (int rc = Locate(program, &where); rc != kOk) return rc;
  if (where.name.empty()) return kPathNotFound;
  std::string host_name;
  struct stat st;
  if (!FindEntry(where.dir, where.name, true, &host_name, &st)) {
    return kFileNotFound;
  }
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (!S_ISREG(st.st_mode)) return kFileNotFound;
  *host = JoinHost(where.dir, host_name);
  return kOk;
}

// The child's start: break and broken-pipe signals at their defaults,
// nothing blocked.
struct SpawnSettings {
  posix_spawnattr_t attr;
  SpawnSettings() {
    posix_spawnattr_init(&attr);
    sigset_t set;
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attr, &set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &set);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() { posix_spawnattr_destroy(&attr); }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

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

bool AwaitChild(pid_t pid, int* status) {
  pid_t ended;
  do {
    ended = waitpid(pid, status, 0);
  } while (ended < 0 && errno == EINTR);
  return ended == pid;
}

}  // namespace

int ExecuteProgram(std::string_view program, std::string_view command_tail) {
  std::string host;
  // The memory of a child that never came back is not free for another.
  if (child_unsettled) return kNotEnoughMemory;
  if (int rc = FindProgram(program, &host); rc != kOk) return rc;
  std::vector<std::string> words = SplitCommandTail(command_tail);
  std::vector<char*> argv;
  argv.push_back(host.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const SpawnSettings settings;
  const BreakSignalsIgnored ignored;
  // What the program has written so far comes before what the child writes.
  std::fflush(nullptr);
  pid_t pid = 0;
  // glibc reports a failed exec here and has reaped that child already.
  const int rc = posix_spawn(&pid, host.c_str(), nullptr, &settings.attr,
                             argv.data(), environ);
  if (rc != 0) return ErrorOfSpawn(rc);
  int status = 0;
  if (AwaitChild(pid, &status)) {
    return_word = ReturnWordOf(status);
    return kOk;
  }
  // A child whose end cannot be learned is stopped, and counts as one that
  // did not come back.
  kill(pid, SIGKILL);
  AwaitChild(pid, &status);
  child_unsettled = true;
  return_word = Word(kCriticalErrorEnd, 0);
  return kNotEnoughMemory;
}

uint16_t ChildReturnWord() { return return_word; }

}  // namespace dos
