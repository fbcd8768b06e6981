// The files of one outbound gateway job: a stem and the kinds of file the
// gateway queues under it. Both converters hand a job over whole, in the
// order of the kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/text.h"

// Data and execute files first; the command file, which is what makes the
// transport send the job, last.
inline constexpr std::string_view kGatewayJobKinds[] = {".DAT", ".XQT",
                                                        ".CMD"};

// The gateway's stem of a job file's name (the part before the dot); false
// for a name of no job kind.
bool GatewayStem(std::string_view name, FileName& stem);

// The stems of the jobs a pass has handed over, compared without regard to
// case, in 8 bytes each: a pass over a spool of 64,000 jobs keeps half a
// megabyte, not a string and a node each. A stem is the name part of an 8.3
// name, at most 8 characters.
class HandledStems {
 public:
  // False when `stem` was noted before; else it is noted now.
  bool Note(std::string_view stem);
  std::size_t Size() const { return stems_.size(); }

 private:
  std::vector<uint64_t> stems_;  // in order
};

// One file of a job: where the gateway has it, and where the transport is
// to have it.
struct JobFile {
  std::string_view kind;  // one of kGatewayJobKinds
  FullPath source;
  WorkText target;
  // The target holds just what this file would put there (a run cut short
  // after the move left it): it is replaced, never another job's.
  bool over_own = false;
};

// Gives the target of the gateway's file `found_name`, a file of the kind
// `kind`; false when the transport has no place for it.
using JobFilePlace = std::function<bool(
    std::string_view found_name, std::string_view kind, WorkText& target)>;

// The files of the gateway's job `stem` in `gateway_dir` that are there, in
// the order of the kinds, each with the target `place` gives it. False when
// one of them has no place; each is asked about all the same. A file
// already under its target's name (where one folder serves both) is where
// it belongs, and left out.
bool GatherJobFiles(std::string_view gateway_dir, std::string_view stem,
                    const JobFilePlace& place, std::vector<JobFile>& files);

// The first of the job's files whose place is taken: by an earlier file of
// the job, or by a file that holds anything but what this one would put
// there (`content` for `written`, the file the pass writes anew; the
// source's bytes for the others). A place found holding just that is the
// file's own (`over_own`). In a dry run, what the run's earlier jobs would
// have put there is there. nullptr when no place is taken.
const JobFile* TakenPlace(std::vector<JobFile>& files, const JobFile* written,
                          std::string_view content);

// True when no other program holds any file of the job but `written`, which
// the pass holds itself; else the first one held is told (NoneHeld).
bool NoJobFileHeld(const std::vector<JobFile>& files, const JobFile* written);

// Moves one file of the job as MoveAnnounced does, replacing only what is
// its own.
bool MoveJobFile(const JobFile& file, bool* held);

// A job's files, for a dry run's listing.
void ListJobFiles(const std::vector<JobFile>& files);
