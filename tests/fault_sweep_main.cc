// fault_sweep [PROGRAM...] [--sample N] [--workers N] [--point P...]: the
// whole fault sweep of each program (tw2fx when none is named), as a table
// of the fault points tried and broken. --point SYSCALL:K:KIND (KIND once,
// from or kill) tries only that point and shows what the runs reported.
// Ends with 1 when any point broke a job, 2 when a sweep could not be made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fault_sweep.h"

int main(int argc, char** argv) {
  SweepOptions options;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    FaultPoint point;
    if (word == "--point" && i + 1 < argc) {
      if (!ParseFaultPoint(argv[++i], &point)) {
        std::fprintf(stderr, "fault_sweep: not a fault point: %s\n", argv[i]);
        return 2;
      }
      options.only.push_back(point);
    } else if ((word == "--sample" || word == "--workers") && i + 1 < argc) {
      const unsigned long value = std::strtoul(argv[++i], nullptr, 10);
      if (word == "--sample") options.sample = value;
      if (word == "--workers") options.workers = static_cast<unsigned>(value);
    } else {
      programs.push_back(word);
    }
  }
  if (programs.empty()) programs.push_back("tw2fx");
  int code = 0;
  for (const std::string& program : programs) {
    options.program = program;
    SweepReport report;
    std::string error;
    if (!RunSweep(options, &report, &error)) {
      std::fprintf(stderr, "fault_sweep: %s: %s\n", program.c_str(),
                   error.c_str());
      code = 2;
      continue;
    }
    std::fputs(FormatReport(report).c_str(), stdout);
    if (!options.only.empty()) {
      for (const PointOutcome& outcome : report.outcomes) {
        std::printf("\n%s:%d %s\n", outcome.point.syscall.c_str(),
                    outcome.point.occurrence, outcome.transcripts.c_str());
      }
    }
    std::fflush(stdout);
    if (report.Broken() > 0 && code == 0) code = 1;
  }
  return code;
}
