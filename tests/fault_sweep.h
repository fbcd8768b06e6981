// The fault sweep: a spool tree of about twenty jobs is handed to a program
// once for each fault point (one kind of system call failing at its k-th
// use, alone or from then on, or the run killed just before it), then once
// more without faults. After that every job must have arrived exactly once
// and whole, and nothing else may be left in the tree.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct FaultPoint {
  enum Kind { kFailOnce, kFailFromThen, kKill };
  std::string syscall;
  int occurrence = 0;  // 1-based, counted over the whole run
  Kind kind = kFailOnce;
};

// A point as "SYSCALL:K:KIND" with KIND once, from or kill, e.g.
// "renameat2:3:kill".
bool ParseFaultPoint(const std::string& text, FaultPoint* point);
// What strace is told for a point, e.g. "inject=rename:error=EIO:when=3+".
std::string InjectOption(const FaultPoint& point);
// The error a failing system call of this kind gives, e.g. "ENOSPC" for
// write.
std::string FittingError(const std::string& syscall);

struct PointOutcome {
  FaultPoint point;
  bool broken = false;
  std::string why;          // what was wrong, when broken
  std::string transcripts;  // what the two runs reported
};

struct SweepReport {
  std::string program;
  std::size_t jobs = 0;
  // The system call kinds of a run without faults, in order of first use,
  // with how often each is made.
  std::vector<std::pair<std::string, int>> calls;
  std::vector<PointOutcome> outcomes;
  std::size_t Broken() const;
};

struct SweepOptions {
  std::string program = "tw2fx";
  // 0 tries every point; otherwise about this many, spread evenly.
  std::size_t sample = 0;
  // Runs at once; 0 is one per processor.
  unsigned workers = 0;
  // When not empty, only these points are tried.
  std::vector<FaultPoint> only;
};

// False, with the reason, when the sweep cannot be made at all (no strace,
// a program without a tree of its own, a run without faults that breaks).
bool RunSweep(const SweepOptions& options, SweepReport* report,
              std::string* error);
// The table of fault points tried and broken, per system call kind and in
// all, then each broken point with what was wrong.
std::string FormatReport(const SweepReport& report);
