#include "uupc/uupc_outbound_pass.h"

#include <string>
#include <vector>

#include "common/dry_plan.h"
#include "common/file_ops.h"
#include "common/gateway_job.h"
#include "common/gateway_config.h"
#include "common/job_listing.h"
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

struct JobFile {
  FullPath source;
  WorkText destination;
  // The destination holds just what this file would put there: it is
  // replaced, never another job's.
  bool over_own = false;
};

// Whether anything is under `path`: a file or folder there, or one whose
// presence cannot be learned, keeps the place.
bool PlaceTaken(std::string_view path) {
  uint8_t attr = 0;
  const int code = dos::GetAttributes(path, &attr);
  return code != dos::kFileNotFound && code != dos::kPathNotFound;
}

bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b).View();
}

// Asks where each file of the gateway's job `stem` goes; false when one of
// them gets no answer naming a file, and the job waits. Each file is asked
// about all the same, so that a line tells of every answer that is no DOS
// name. A file already at its place (where one folder serves both) is left
// out.
bool PlaceJob(RunValues& run, std::string_view stem,
              std::vector<JobFile>& files) {
  bool placed = true;
  for (const std::string_view kind : kGatewayJobKinds) {
    dos::Search search;
    if (dos::FindFirst(Concat(run.gateway_outbound_dir, stem, kind), 0,
                       &search) != 0) {
      continue;
    }
    const FileName found(search.found.name);
    WorkText uucp_name;
    UucpName(found, LocalSystemName(run.config), uucp_name);
    JobFile file{Concat(run.gateway_outbound_dir, found), {}, false};
    if (!LookupSpoolName(run, uucp_name, EarlierAnswer::kRemove,
                         file.destination) ||
        !NamesAFile(file.destination, TransportSpoolDir(run.config))) {
      placed = false;
    } else if (!SameName(file.source, file.destination)) {
      files.push_back(file);
    }
  }
  return placed;
}

// A job goes to UUPC only whole, and only when none of its places there
// holds a file: UUPC's names of two gateway jobs can be one, and the later
// would replace the earlier's file. Otherwise it waits whole, and goes at
// the first run after UUPC has sent what is in its way.
void HandOverJob(RunValues& run, std::string_view stem) {
  std::vector<JobFile> files;
  const auto list_files = [&files] {
    for (const JobFile& file : files) ListFile(file.source, file.destination);
  };
  if (!PlaceJob(run, stem, files)) {
    list_files();
    CountWaiting(WaitReason::kNoPlace);
    return;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // In a dry run, what the run's earlier jobs would have put there is
    // there.
    const bool planned = PlannedInto(files[i].destination);
    bool taken = planned || PlaceTaken(files[i].destination);
    if (taken) {
      files[i].over_own =
          planned ? PlannedSameBytes(files[i].destination, files[i].source)
                  : SameBytes(files[i].source, files[i].destination);
      taken = !files[i].over_own;
    }
    for (std::size_t j = 0; j < i; ++j) {
      taken = taken || SameName(files[j].destination, files[i].destination);
    }
    if (taken) {
      StatusLine(Concat(run.gateway_outbound_dir, stem, ".* waits: ",
                        files[i].destination, " is taken"),
                 LineKind::kWait);
      list_files();
      CountWaiting(WaitReason::kPlaceTaken);
      return;
    }
  }
  // A file another program still holds keeps the whole job back.
  std::vector<std::string_view> sources;
  for (const JobFile& file : files) sources.push_back(file.source);
  if (!NoneHeld(sources)) {
    CountWaiting(WaitReason::kHeldOpen);
    return;
  }
  for (const JobFile& file : files) {
    // UUPC's folders are made as its files need them; a move never goes
    // onto a file that is there.
    if (!DryRun()) MakePath(DirPart(file.destination));
    bool held = false;
    if (!MoveAnnounced(
            file.over_own ? ExistingTarget::kReplace : ExistingTarget::kKeep,
            file.source, file.source, file.destination, &held)) {
      CountWaiting(held ? WaitReason::kHeldOpen : WaitReason::kMoveFailed);
      return;
    }
  }
  CountMoved(JobWay::kOut);
}

// Moves are renames: with UUPC's spool on another drive or host file
// system than the gateway's folder, no file could get there. The jobs stay,
// asked about by no lookup, and the run says so once.
bool JobsCanReachTheSpool(const RunValues& run) {
  bool same = true;
  const Text<kTransportSpoolDirField.capacity> spool =
      TransportSpoolDir(run.config);
  if (dos::SameFileSystem(run.gateway_outbound_dir, spool, &same) != 0 ||
      same) {
    return true;
  }
  ReportUnreachable(run.gateway_outbound_dir, spool);
  return false;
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
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    FileName stem;
    if (!GatewayStem(search.found.name, stem) ||
        !handled.Note(stem.View())) {
      continue;
    }
    if (!SystemNamesFit(run) ||
        (handled.Size() == 1 && !JobsCanReachTheSpool(run))) {
      return;
    }
    HandOverJob(run, stem);
  }
}
