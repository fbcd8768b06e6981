#include "common/run_tally.h"

#include <array>

#include "common/job_listing.h"
#include "common/line_kind.h"
#include "common/run_status.h"
#include "platform/dos_console.h"

namespace {

// Outside the arena, so that they stay while a child runs.
bool dry_run = false;
std::array<uint32_t, 2> moved{};
std::array<uint32_t, kWaitReasons> waiting{};

constexpr std::array<std::string_view, kWaitReasons> kReasonTexts = {
    "place taken", "file held open", "move failed",
    "no pair",     "no place given", "on another file system",
    "foreign pair record",
};

// A run that ended with any failure but a failed move stopped before it had
// looked at every job: its counts are not all there is, and "Done" would
// say they were.
bool StoppedEarly(int status) {
  return status != kRunDone && status != kRunMoveFailed;
}

}  // namespace

void StartDryRun() { dry_run = true; }

bool DryRun() { return dry_run; }

std::string_view ReasonText(WaitReason why) {
  return kReasonTexts[static_cast<std::size_t>(why)];
}

void CountMoved(JobWay way) {
  ++moved[static_cast<std::size_t>(way)];
  ListJobEnd(std::nullopt);
}

void CountWaiting(WaitReason why) {
  ++waiting[static_cast<std::size_t>(why)];
  ListJobEnd(why);
}

std::string SummaryText() {
  const uint32_t in = moved[static_cast<std::size_t>(JobWay::kIn)];
  const int status = RunExitStatus();
  std::string text = StoppedEarly(status)
                         ? "Stopped with status " + std::to_string(status) +
                               ": "
                         : std::string(dry_run ? "Would move: " : "Done: ");
  if (StoppedEarly(status) && dry_run) text += "would move ";
  text += std::to_string(in) + (in == 1 ? " job in, " : " jobs in, ") +
          std::to_string(moved[static_cast<std::size_t>(JobWay::kOut)]) +
          " out; ";
  uint32_t total = 0;
  std::string reasons;
  for (std::size_t i = 0; i < kWaitReasons; ++i) {
    if (waiting[i] == 0) continue;
    total += waiting[i];
    if (!reasons.empty()) reasons += ", ";
    reasons += std::to_string(waiting[i]) + " " + std::string(kReasonTexts[i]);
  }
  if (total == 0) return text + (dry_run ? "none would wait" : "none waits");
  text += std::to_string(total);
  text += dry_run ? " would wait" : (total == 1 ? " waits" : " wait");
  return text + " (" + reasons + ")";
}

void WriteSummary() {
  bool any_waits = StoppedEarly(RunExitStatus());
  for (const uint32_t count : waiting) any_waits = any_waits || count != 0;
  const std::string summary = SummaryText();
  dos::ConsoleTranscript(
      summary, PriorityOf(any_waits ? LineKind::kWait : LineKind::kRoutine));
  // The end of the program: a listing that cannot take it is past saving.
  ListLine(summary, summary);
}
