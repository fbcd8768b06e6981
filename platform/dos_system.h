// Process-level services: environment, clock, own path, end-of-program
// procedures and termination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/layer_settings.h"

namespace dos {

// Value of an environment variable, empty when unset.
std::string GetEnv(std::string_view name);

// Local time of day, or the clock setting of the layer when it has one.
TimeOfDay LocalTime();

// Full path of the running program's executable in DOS form.
std::string OwnPath();

// The host's number of the running process, which no other process that
// runs at the same time has.
uint32_t ProcessId();

// The login name of the user the program runs as, for a line that says
// whose rights a refused open was judged by; the user's number where the
// host's list of users names none.
std::string UserName();

// End-of-program procedures run in reverse order of registration when the
// program ends through Terminate (including after a fatal error).
using ExitProc = void (*)();
void AddExitProc(ExitProc proc);
[[noreturn]] void Terminate(int code);
// Ends at once without running the end-of-program procedures.
[[noreturn]] void TerminateNow(int code);
// Terminate, but the program then ends as `signal_number` would have ended
// it, as whoever sent the signal to stop it expects; where the host cannot
// end a program so, with 128 + the signal's number.
[[noreturn]] void TerminateBySignal(int signal_number);

// Keeps SIGINT and SIGQUIT from stopping the run; children get the defaults.
void IgnoreBreakKey();
// A reader of standard error that has gone (a closed pipe, `| head`) does
// not end the run: writes to it fail instead. Children get the default.
void IgnoreBrokenPipe();
// From HoldEndingSignals to ReleaseEndingSignals, the signals that would
// end the run from outside (termination, hang-up and the like) wait; one
// that came meanwhile takes effect at the release. Not nested.
void HoldEndingSignals();
void ReleaseEndingSignals();
// Whether such a signal came during the hold and waits for its release.
bool EndingSignalWaits();

}  // namespace dos
