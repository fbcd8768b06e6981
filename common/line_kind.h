// What a line of the transcript tells, which alone ranks it in the journal:
// the writer of a line says its kind, so that rewording the line leaves its
// rank as it was.
#pragma once

#include <cstdint>

#include "platform/dos_console.h"

enum class LineKind : uint8_t {
  // A move as announced, or as a dry run would make it; a summary of a run
  // in which no job waits.
  kRoutine,
  // A job or spool left waiting, a pair moved back, or a word to the sysop
  // that stops nothing.
  kWait,
  // An input or output error, an unusable TW.CFG, a move that failed (or
  // would, in a dry run), a run that can make no lookup or move no job.
  kFailure,
};

// The journal's priority for a line of `kind`.
constexpr dos::LinePriority PriorityOf(LineKind kind) {
  switch (kind) {
    case LineKind::kRoutine:
      return dos::LinePriority::kInfo;
    case LineKind::kWait:
      return dos::LinePriority::kWarning;
    case LineKind::kFailure:
      break;
  }
  return dos::LinePriority::kError;
}
