#include "uupc/uupc_outbound_pass.h"

#include <string>
#include <vector>

#include "common/file_ops.h"
#include "common/gateway_job.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "uupc/spool_lookup.h"
#include "uupc/uupc_frame.h"

namespace {

// Where `kind` first occurs in `name`, counted from 1; 0 when it does not.
std::size_t Position(const WorkText& name, std::string_view kind) {
  const std::size_t at = name.View().find(LowerText(kind).View());
  return at == std::string_view::npos ? 0 : at + 1;
}

// An answer that names no file would put the job into a folder under its
// gateway name, where UUPC never looks for it.
bool NamesAFile(std::string_view destination, std::string_view spool_root) {
  return destination != spool_root && !destination.ends_with('\\');
}

// Asks where each file of the gateway's job `stem` goes; false when one of
// them gets no answer naming a file, and the job waits. Each file is asked
// about all the same, so that a line tells of every answer that is no DOS
// name.
bool PlaceJob(RunValues& run, std::string_view stem,
              std::vector<JobFile>& files) {
  return GatherJobFiles(
      run.gateway_outbound_dir, stem,
      [&run](std::string_view found_name, std::string_view,
             WorkText& destination) {
        WorkText uucp_name;
        UucpName(found_name, run.config.local_system_name, uucp_name);
        return LookupSpoolName(run, uucp_name, EarlierAnswer::kRemove,
                               destination) &&
               NamesAFile(destination, run.config.transport_spool_dir);
      },
      files);
}

// A job goes to UUPC only whole, and only when none of its places there
// holds a file: UUPC's names of two gateway jobs can be one, and the later
// would replace the earlier's file. Otherwise it waits whole, and goes at
// the first run after UUPC has sent what is in its way.
void HandOverJob(RunValues& run, std::string_view stem) {
  std::vector<JobFile> files;
  if (!PlaceJob(run, stem, files)) {
    ListJobFiles(files);
    CountWaiting(WaitReason::kNoPlace);
    return;
  }
  if (const JobFile* taken = TakenPlace(files, nullptr, {})) {
    StatusLine(Concat(run.gateway_outbound_dir, stem, ".* waits: ",
                      taken->target, " is taken"),
                 LineKind::kWait);
    ListJobFiles(files);
    CountWaiting(WaitReason::kPlaceTaken);
    return;
  }
  // A file another program still holds keeps the whole job back.
  if (!NoJobFileHeld(files, nullptr)) {
    CountWaiting(WaitReason::kHeldOpen);
    return;
  }
  for (const JobFile& file : files) {
    // UUPC's folders are made as its files need them; a move never goes
    // onto a file that is there.
    if (!DryRun()) MakePath(DirPart(file.target));
    bool held = false;
    if (!MoveJobFile(file, &held)) {
      CountWaiting(held ? WaitReason::kHeldOpen : WaitReason::kMoveFailed);
      return;
    }
  }
  CountMoved(JobWay::kOut);
}

}  // namespace

bool UucpName(std::string_view found_name, std::string_view local_system_name,
              WorkText& uucp_name) {
  const WorkText name = LowerText(found_name);
  const std::size_t command = Position(name, ".CMD");
  const std::size_t data = Position(name, ".DAT");
  const std::size_t execute = Position(name, ".XQT");
  if (command == 0 && data == 0 && execute == 0) return false;

  std::string rest(name.View().substr(0, name.Size() - 4));
  // The gateway's leading "1" marks a name whose next character UUCP
  // spells as a capital.
  if (rest.size() >= 2 && rest[0] == '1') {
    rest[1] = static_cast<char>(UpperChar(static_cast<unsigned char>(rest[1])));
  }
  if (!rest.empty()) rest.erase(0, 1);
  if (command != 0) {
    rest = "C." + rest;
  } else if (data != 0) {
    rest = "D." + rest;
  } else {
    if (!rest.empty()) rest.back() = 'r';
    rest = "D." + rest;
  }
  rest.insert(2, LowerText(LeftChars(local_system_name, 7)).View());
  uucp_name = WorkText(rest);
  return true;
}

void UupcOutboundPass(RunValues& run) {
  const FullPath pattern = Concat(run.gateway_outbound_dir, "*.*");
  // A job is handed over at its first file the listing finds.
  HandledStems handled;
  ReachCheck reach;
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    FileName stem;
    if (!GatewayStem(search.found.name, stem) ||
        !handled.Note(stem.View())) {
      continue;
    }
    // Moves are renames: with UUPC's spool on another drive or host file
    // system than the gateway's folder, no file could get there. The jobs
    // stay, asked about by no lookup, and the run says so once.
    if (!SystemNamesFit(run) ||
        (handled.Size() == 1 &&
         !CanReach(reach, run.gateway_outbound_dir,
                   run.config.transport_spool_dir))) {
      return;
    }
    HandOverJob(run, stem);
  }
}
