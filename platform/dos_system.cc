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
