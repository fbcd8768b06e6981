// What a run did with the jobs it found, counted where the passes tell of
// them, and whether the run is a dry one: a dry run looks at every job as a
// real run would, says what it would do and changes no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Makes this run a dry one; set before any pass.
void StartDryRun();
bool DryRun();

enum class JobWay { kIn, kOut };
// Why a job stays where it is.
enum class WaitReason : uint8_t {
  kPlaceTaken,       // a file is under one of its new names
  kHeldOpen,         // another program holds one of its files open
  kMoveFailed,       // a move was tried (or would be) and failed
  kNoPair,           // its files make no pair or job that can be planned
  kNoPlace,          // the transport gave no place for a file
  kOtherFileSystem,  // its folders lie on different file systems
  kForeignRecord,    // someone else's file is under the pair record's name
};
inline constexpr std::size_t kWaitReasons = 7;

// How the summary names a reason: "place taken", "file held open", ...
std::string_view ReasonText(WaitReason why);

void CountMoved(JobWay way);
void CountWaiting(WaitReason why);

// "Done: 12 jobs in, 3 out; 2 wait (1 place taken, 1 file held open)", or
// for a dry run "Would move: ..."; "none waits" when none does. A run that
// stopped before it had looked at every job (any failure status but that of
// a failed move) begins "Stopped with status N: " instead.
std::string SummaryText();
// Writes the summary to the transcript, never on the screen; an end-of-
// program procedure.
void WriteSummary();
