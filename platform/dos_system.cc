#include "platform/dos_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_console.h"
#include "platform/host_fs.h"

namespace dos {
namespace {

std::vector<ExitProc>& ExitProcs() {
  static std::vector<ExitProc> procs;
  return procs;
}

// Each procedure leaves the chain before it runs, so one that ends the
// program itself lets the rest still run.
void RunExitProcs() {
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    const ExitProc proc = procs.back();
    procs.pop_back();
    proc();
  }
  ConsoleFinish();
}

}  // namespace

std::string GetEnv(std::string_view name) {
  std::string value;
  if (HostEnv(name, &value)) return value;
  // DOS sets COMSPEC at boot, and so does Windows (cmd.exe); without one
  // from the host, the command interpreter stand-in installed beside the
  // program takes its place.
  if (name == "COMSPEC") {
    const std::string own = OwnPath();
    if (!own.empty()) {
      return own.substr(0, own.rfind('\\') + 1) + "COMMAND.COM";
    }
  }
  return {};
}

void AddExitProc(ExitProc proc) { ExitProcs().push_back(proc); }

void Terminate(int code) {
  RunExitProcs();
  std::exit(code);
}

void TerminateBySignal(int signal_number) {
  RunExitProcs();
  std::fflush(nullptr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  // Held off, or no end by default.
  std::_Exit(128 + signal_number);
}

void TerminateNow(int code) {
  ConsoleFinish();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace dos
