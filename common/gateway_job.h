// The files of one outbound gateway job: a stem and the kinds of file the
// gateway queues under it. Both converters hand a job over whole, in the
// order of the kinds.
#pragma once

#include <cstddef>
#include <cstdint>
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
