#include "fx/fx_inbound_pass.h"

#include "common/dry_plan.h"
#include "common/execute_file.h"
#include "common/file_ops.h"
#include "common/job_numbering.h"
#include "common/line_reader.h"
#include "common/pair_move.h"
#include "common/path_helpers.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_files.h"

namespace {

// The execute file comes from the remote system: its reference may name
// nothing but a file of the transport's own directory.
bool StaysInDirectory(std::string_view reference) {
  // A plain loop: find_first_of looks for each byte in its set through a
  // library call.
  for (std::size_t at = 0; at < reference.size(); ++at) {
    const char c = reference[at];
    if (c == '\\' || c == '/' || c == ':') return false;
    if (c == '.' && at + 1 < reference.size() && reference[at + 1] == '.') {
      return false;
    }
  }
  return true;
}

// "?" + stem + ".D" has to be one plain 8.3 name: no wildcards, no dots, no
// character a file name cannot hold.
bool IsDataStem(std::string_view stem) {
  return !stem.empty() && stem.size() <= 7 && DosFileName(stem).View() == stem;
}

// The pair the job of one execute file makes, its files looked at as the
// folder stood when it began; false, with the reason told, when it makes
// none.
bool PairOfJob(RunValues& run, std::string_view execute_name,
               PlannedPair* planned) {
  const dos::OneLookAtChanges look;
  const FullPath execute_path =
      ConcatText<FullPath::kCapacity>(run.transport_system_dir, execute_name);
  const auto none = [&execute_path](std::string_view why) {
    MakesNoPair(execute_path, why);
    return false;
  };
  AssignReader(run.reader, execute_path);
  // FXUUCICO may be writing it still, or it is read-only.
  if (!OpenReader(run.reader)) {
    ReportExecuteFileHeld(execute_path);
    return false;
  }
  WorkText reference;
  const bool named = ReadDataReference(run.reader, reference);
  CloseReader(run.reader);
  if (!named) return none("it names no data file");
  if (!StaysInDirectory(reference)) {
    return none("its data file is named outside its folder");
  }

  const WorkName stem =
      StripSystemPrefix(run.config.remote_system_name, reference);
  if (!IsDataStem(stem)) return none("its data file's name is no DOS name");
  const FullPath pattern = ConcatText<FullPath::kCapacity>(
      run.transport_system_dir, "?", stem, ".D");
  dos::Search lookup;
  int found = dos::FindFirst(pattern, 0, &lookup);
  // A data file that an earlier job of a dry run would take is not there.
  while (found == 0 &&
         PlannedAway(ConcatText<FullPath::kCapacity>(run.transport_system_dir,
                                                     lookup.found.name))) {
    found = dos::FindNext(&lookup);
  }
  if (found != 0) return none(Concat("no data file ", pattern, " is there"));
  const FullPath data_path = ConcatText<FullPath::kCapacity>(
      run.transport_system_dir, lookup.found.name);

  // The execute file goes first.
  planned->pair.first = {
      execute_path,
      ConcatText<FullPath::kCapacity>(run.gateway_inbound_dir, "X_"),
      {}};
  planned->pair.second = {
      data_path,
      ConcatText<FullPath::kCapacity>(run.gateway_inbound_dir, "D_"),
      {}};
  return true;
}

// Plans the job of one execute file; false when it shares a file with a
// pair already planned. A batch the job fills moves with looks of its own.
bool PlanJob(RunValues& run, std::string_view execute_name, PairBatch& batch) {
  PlannedPair planned;
  if (!PairOfJob(run, execute_name, &planned)) return true;
  return AddPair(&batch, planned);
}

}  // namespace

void FxInboundPass(RunValues& run) {
  HandOverPairs(Concat(run.transport_system_dir, "*.X"),
                run.gateway_inbound_dir, FxPairSources(run),
                [&run](std::string_view name, PairBatch& batch) {
                  return PlanJob(run, name, batch);
                });
}
