#include "platform/dos_system.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/posix/drive_map.h"

namespace dos {

TimeOfDay LocalTime() {
  if (const std::optional<TimeOfDay> fixed = ClockSetting()) return *fixed;
  // A run asks for the time of each status line, many a second: the
  // second's conversion is kept. Per thread, so that no lock is needed.
  thread_local std::time_t converted = -1;
  thread_local TimeOfDay time;
  const std::time_t now = std::time(nullptr);
  if (now == converted) return time;
  time = TimeOfDay();
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    time = TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
    converted = now;
  }
  return time;
}

std::string OwnPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return DosPathOfCanonicalHost(
      std::string(buffer.data(), static_cast<std::size_t>(n)));
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

// Read from /etc/passwd itself: the programs are linked statically, and
// glibc's lookups of users need its dynamic parts.
std::string UserName() {
  const std::string uid = std::to_string(geteuid());
  std::ifstream users("/etc/passwd");
  for (std::string line; std::getline(users, line);) {
    const std::size_t name_end = line.find(':');
    const std::size_t uid_at =
        name_end == std::string::npos ? name_end : line.find(':', name_end + 1);
    if (uid_at == std::string::npos) continue;
    if (line.compare(uid_at + 1, uid.size() + 1, uid + ":") == 0) {
      return line.substr(0, name_end);
    }
  }
  return uid;
}

void IgnoreBreakKey() {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

namespace {

sigset_t mask_before_hold;

}  // namespace

void HoldEndingSignals() {
  sigset_t ending;
  sigfillset(&ending);
  // Faults of the program itself cannot wait.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
                          SIGABRT}) {
    sigdelset(&ending, fault);
  }
  sigprocmask(SIG_BLOCK, &ending, &mask_before_hold);
}

void ReleaseEndingSignals() {
  sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

bool EndingSignalWaits() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&waiting, sig) != 1) continue;
    // A signal ignored once it is let through (SIGIO, which a lease probe
    // may raise) ends nothing.
    struct sigaction action;
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      continue;
    }
    // These stop, continue or tell of a change; none ends the run.
    switch (sig) {
      case SIGCHLD:
      case SIGCONT:
      case SIGURG:
      case SIGWINCH:
      case SIGTSTP:
      case SIGTTIN:
      case SIGTTOU:
        continue;
      default:
        return true;
    }
  }
  return false;
}

}  // namespace dos
