#include "platform/dos_system.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos_console.h"
#include "platform/dos_files.h"

namespace dos {

namespace {

std::vector<ExitProc>& ExitProcs() {
  static std::vector<ExitProc> procs;
  return procs;
}

// "HH:MM:SS" with each value in its range.
bool ParseClock(std::string_view text, TimeOfDay* time) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int values[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char high = text[static_cast<std::size_t>(i * 3)];
    const char low = text[static_cast<std::size_t>(i * 3 + 1)];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    values[i] = (high - '0') * 10 + (low - '0');
  }
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return false;
  *time = TimeOfDay{values[0], values[1], values[2]};
  return true;
}

}  // namespace

std::string GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value != nullptr) return value;
  // DOS sets COMSPEC at boot; without one from the host, the command
  // interpreter stand-in installed beside the program takes its place.
  if (name == "COMSPEC") {
    const std::string own = OwnPath();
    if (!own.empty()) {
      return own.substr(0, own.rfind('\\') + 1) + "COMMAND.COM";
    }
  }
  return {};
}

TimeOfDay LocalTime() {
  TimeOfDay time;
  if (ParseClock(GetEnv("TWCLOCK"), &time)) return time;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    time = TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
  }
  return time;
}

std::string OwnPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return DosPathOfHost(
      std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

void AddExitProc(ExitProc proc) { ExitProcs().push_back(proc); }

void Terminate(int code) {
  // Each procedure leaves the chain before it runs, so one that ends the
  // program itself lets the rest still run.
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    const ExitProc proc = procs.back();
    procs.pop_back();
    proc();
  }
  ConsoleFinish();
  std::exit(code);
}

void TerminateNow(int code) {
  ConsoleFinish();
  std::fflush(nullptr);
  _exit(code);
}

void IgnoreBreakKey() {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
}

}  // namespace dos
