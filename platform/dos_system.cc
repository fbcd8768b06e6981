#include "platform/dos_system.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_console.h"

namespace dos {
namespace {

std::vector<ExitProc>& ExitProcs() {
  static std::vector<ExitProc> procs;
  return procs;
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
  std::_Exit(code);
}

}  // namespace dos
