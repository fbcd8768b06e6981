#include "fx/fx_inbound_pass.h"

#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/job_numbering.h"
#include "common/line_reader.h"
#include "common/path_helpers.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_files.h"

namespace {

// "F name" (a file the job needs) or "I name" (its standard input).
bool NamesDataFile(const WorkText& line) {
  return line.Size() >= 2 && (line[0] == 'F' || line[0] == 'I') &&
         line[1] == ' ';
}

// The reference of the first line naming a data file; false when there is
// none. What follows the first 255 characters of an over-long line is no
// line of its own, whatever it begins with.
bool ReadDataReference(LineReader& reader, WorkText& reference) {
  WorkText line;
  bool line_start = true;
  while (!ReaderEof(reader)) {
    ReadLine(reader, line);
    if (line_start && NamesDataFile(line)) {
      reference = TrimSpaces(line.View().substr(2), Sides::kBoth);
      return true;
    }
    line_start = !reader.line_full;
  }
  return false;
}

// The execute file comes from the remote system: its reference may name
// nothing but a file of the transport's own directory.
bool StaysInDirectory(std::string_view reference) {
  return reference.find_first_of("\\/:") == std::string_view::npos &&
         reference.find("..") == std::string_view::npos;
}

// "?" + stem + ".D" has to be one plain 8.3 name: no wildcards, no dots, no
// character a file name cannot hold.
bool IsDataStem(std::string_view stem) {
  return !stem.empty() && stem.size() <= 7 && DosFileName(stem).View() == stem;
}

void MoveBoth(const FullPath& execute_path, const FullPath& execute_target,
              const FullPath& data_path, const FullPath& data_target) {
  StatusLine(Concat("Moving ", execute_path, " as ", execute_target));
  if (!MoveFiles(ExistingTarget::kKeep, execute_path, execute_target)) return;
  StatusLine(Concat("Moving ", data_path, " as ", data_target));
  if (MoveFiles(ExistingTarget::kKeep, data_path, data_target)) return;
  // Half a job must not reach the gateway: the execute file goes back, and
  // the pair is tried again at the next run.
  StatusLine(Concat("Moving ", execute_target, " back as ", execute_path));
  MoveFiles(ExistingTarget::kKeep, execute_target, execute_path);
}

void HandOverJob(RunValues& run, std::string_view execute_name) {
  const FullPath execute_path = Concat(run.transport_system_dir, execute_name);
  AssignReader(run.reader, execute_path);
  if (!OpenReader(run.reader)) return;
  WorkText reference;
  const bool named = ReadDataReference(run.reader, reference);
  CloseReader(run.reader);
  if (!named || !StaysInDirectory(reference)) return;

  const WorkName stem =
      StripSystemPrefix(RemoteSystemName(run.config), reference);
  if (!IsDataStem(stem)) return;
  const FullPath pattern = Concat(run.transport_system_dir, "?", stem, ".D");
  dos::Search lookup;
  if (dos::FindFirst(pattern, 0, &lookup) != 0) return;
  const FullPath data_path =
      Concat(run.transport_system_dir, lookup.found.name);

  const FileName job = NextJobNumber(run.gateway_inbound_dir);
  if (job.Empty()) return;
  const FullPath execute_target = Concat(run.gateway_inbound_dir, "X_", job);
  const FullPath data_target = Concat(run.gateway_inbound_dir, "D_", job);

  // The number was free a moment ago: a file under it now is someone
  // else's, and no move takes its place.
  MakePath(run.gateway_inbound_dir);
  BeginCommit();
  MoveBoth(execute_path, execute_target, data_path, data_target);
  EndCommit();
}

}  // namespace

void FxInboundPass(RunValues& run) {
  const FullPath pattern = Concat(run.transport_system_dir, "*.X");
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    HandOverJob(run, search.found.name);
  }
}
