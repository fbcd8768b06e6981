#include "uupc/uupc_inbound_pass.h"

#include "common/dry_plan.h"
#include "common/execute_file.h"
#include "common/file_ops.h"
#include "common/job_listing.h"
#include "common/line_reader.h"
#include "common/pair_move.h"
#include "common/path_helpers.h"
#include "common/run_tally.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "common/uucp_names.h"
#include "platform/dos_files.h"
#include "uupc/spool_lookup.h"
#include "uupc/uupc_frame.h"

namespace {

// The answer is a path below the spool root; it has to name exactly one
// plain file, whole: a folder the moves would not cut short, and a last
// level that is the found file's very name, so that neither a wildcard nor
// the 8.3 match of a long name can make it another file.
bool NamesOnePlainFile(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  const std::size_t dir_size = last == std::string_view::npos ? 0 : last + 1;
  if (DirPart(path).Size() != dir_size) return false;
  dos::Search search;
  return dos::FindFirst(path, 0, &search) == 0 &&
         UpperText(search.found.name) ==
             UpperText(path.substr(dir_size)).View();
}

bool SameFile(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b).View();
}

// Looks up the data file of the job whose execute file is open
// (exclusively) in the reader, and plans the pair: the data file moves
// first, while the execute file is held open, and the execute file once it
// is closed. False when there is no pair to plan.
bool PlanPair(RunValues& run, std::string_view found_name,
              PlannedPair* planned) {
  const FullPath execute_path = Concat(run.transport_inbound_dir, found_name);
  WorkText name;
  if (!ReadDataReference(run.reader, name) || !IsUucpName(name) ||
      !SystemNamesFit(run)) {
    return false;
  }
  WorkText data_path;
  if (!LookupSpoolName(run, name, EarlierAnswer::kRemove, data_path)) {
    return false;
  }
  // A data path naming the execute file itself would make no pair, and one
  // the pair cannot hold whole would name another file. One outside the
  // folders UUPC keeps the system's files in is no file of this job's. A
  // data file that an earlier job of a dry run would take is not there.
  if (data_path.Size() > FullPath::kCapacity ||
      !IsPairSource(UupcPairSources(run).first, data_path) ||
      !NamesOnePlainFile(data_path) || SameFile(data_path, execute_path) ||
      PlannedAway(data_path)) {
    return false;
  }
  planned->pair.first = {data_path, Concat(run.gateway_inbound_dir, "D_"), {}};
  planned->pair.second = {
      execute_path, Concat(run.gateway_inbound_dir, "X_"),
      Concat(run.transport_inbound_dir, LowerText(found_name))};
  planned->held = execute_path;
  return true;
}

// Plans the job of one execute file; false when it shares a file with a
// pair already planned. If the execute file cannot follow its data file,
// the data file goes back where UUPC keeps it and the job is tried again
// at the next run.
bool PlanJob(RunValues& run, std::string_view found_name, PairBatch& batch) {
  const FullPath execute_path = Concat(run.transport_inbound_dir, found_name);
  AssignReader(run.reader, execute_path);
  // UUPC may be writing it still.
  if (!OpenReader(run.reader)) {
    ReportExecuteFileHeld(execute_path);
    return true;
  }
  PlannedPair planned;
  const bool found = PlanPair(run, found_name, &planned);
  // Another program asked for the execute file during the lookup: it gets
  // the file where it lies, and what was read of it is planned on no more.
  if (dos::WantedElsewhere(run.reader.file)) {
    CloseReader(run.reader);
    ReportHeld(execute_path, dos::HeldBy::kOpen);
    CountWaiting(WaitReason::kHeldOpen);
    return true;
  }
  CloseReader(run.reader);
  if (!found) {
    return MakesNoPair(execute_path, "it names no data file that UUPC keeps");
  }
  return AddPair(&batch, planned);
}

}  // namespace

void UupcInboundPass(RunValues& run) {
  HandOverPairs(Concat(run.transport_inbound_dir, "*.*"),
                run.gateway_inbound_dir, UupcPairSources(run),
                [&run](std::string_view name, PairBatch& batch) {
                  return PlanJob(run, name, batch);
                });
}
