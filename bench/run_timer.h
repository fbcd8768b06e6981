// Runs one program as a whole process, the way cron would (no terminal, a
// plain environment), and takes its wall time and peak resident set.
#pragma once

#include <string>
#include <vector>

struct TimedLaunch {
  std::string program;            // host path
  std::vector<std::string> args;  // without the program itself
  std::string cwd;                // host folder
  std::vector<std::string> env;   // the whole environment, "NAME=value"
  std::string log;                // host file for standard output and error
};

enum class RunEnd { kExited, kSignalled, kOverLimit, kInterrupted, kNotStarted };

struct TimedResult {
  RunEnd end = RunEnd::kNotStarted;
  int exit_code = -1;      // when it exited
  double seconds = 0;      // wall clock, start to reaped
  long peak_rss_kb = 0;    // wait4's ru_maxrss: the largest of the process
                           // and the children it waited for
};

// Forks the process that starts every timed program. A child's peak
// resident set as wait4 reports it never reads below what its parent held
// when it forked, so main calls this first, while it is small. Without it
// RunTimed starts programs itself.
bool StartLauncher();

// Starts the program in its own session and waits at most `limit_seconds`;
// past that, or when SIGINT or SIGTERM reaches this process, the program's
// process group is killed.
TimedResult RunTimed(const TimedLaunch& launch, double limit_seconds);

// Catches SIGINT and SIGTERM for the rest of the run, so that a waiting
// RunTimed ends its program and the caller can clean up.
void CatchStopSignals();
bool StopRequested();
