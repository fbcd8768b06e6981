#include "common/run_status.h"

namespace {

// Outside the arena, so that it stays while a child runs.
int run_status = kRunDone;

}  // namespace

void NoteRunFailure(RunStatus status) {
  if (run_status == kRunDone) run_status = status;
}

int RunExitStatus() { return run_status; }
