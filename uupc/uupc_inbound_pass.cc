#include "uupc/uupc_inbound_pass.h"

#include "common/file_ops.h"
#include "common/job_numbering.h"
#include "common/line_reader.h"
#include "common/path_helpers.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_files.h"
#include "uupc/spool_lookup.h"

namespace {

// "F name" (a file the job needs) or "I name" (its standard input).
bool NamesDataFile(const WorkText& line) {
  return line.Size() >= 2 && (line[0] == 'F' || line[0] == 'I') &&
         line[1] == ' ';
}

// The UUCP name in the first line naming a data file; false when there is
// none. What follows the first 255 characters of an over-long line is no
// line of its own, whatever it begins with.
bool ReadDataName(LineReader& reader, WorkText& name) {
  WorkText line;
  bool line_start = true;
  while (!ReaderEof(reader)) {
    ReadLine(reader, line);
    if (line_start && NamesDataFile(line)) {
      name = TrimSpaces(line.View().substr(2), Sides::kBoth);
      return true;
    }
    line_start = !reader.line_full;
  }
  return false;
}

bool IsUucpNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == ' ';
}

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

// Hands one received job over; the execute file is open (exclusively) while
// its data file is looked up and moved. True when the data file went to
// the gateway as `data_target`, from `data_path`.
bool HandOverDataFile(RunValues& run, std::string_view execute_path,
                      FileName& job, WorkText& data_path,
                      FullPath& data_target) {
  WorkText name;
  if (!ReadDataName(run.reader, name) || !IsUucpName(name)) return false;
  if (!LookupSpoolName(run, name, EarlierAnswer::kRemove, data_path)) {
    return false;
  }
  // A data path naming the execute file itself would make no pair.
  if (!NamesOnePlainFile(data_path) || SameFile(data_path, execute_path)) {
    return false;
  }
  job = NextJobNumber(run.gateway_inbound_dir);
  if (job.Empty()) return false;
  data_target = FullPath(Concat(run.gateway_inbound_dir, "D_", job));
  StatusLine(Concat("Moving ", data_path, " as ", data_target));
  return MoveFiles(ExistingTarget::kReplace, data_path, data_target);
}

void HandOverJob(RunValues& run, std::string_view found_name) {
  const FullPath execute_path = Concat(run.transport_inbound_dir, found_name);
  AssignReader(run.reader, execute_path);
  if (!OpenReader(run.reader)) return;
  FileName job;
  WorkText data_path;
  FullPath data_target;
  const bool data_moved =
      HandOverDataFile(run, execute_path, job, data_path, data_target);
  CloseReader(run.reader);
  if (!data_moved) return;

  const FullPath execute_target = Concat(run.gateway_inbound_dir, "X_", job);
  StatusLine(Concat("Moving ", run.transport_inbound_dir, LowerText(found_name),
                    " as ", execute_target));
  if (MoveFiles(ExistingTarget::kReplace, execute_path, execute_target)) {
    return;
  }
  // Half a job must not reach the gateway: the data file goes back where
  // UUPC keeps it, and the pair is tried again at the next run.
  StatusLine(Concat("Moving ", data_target, " back as ", data_path));
  MoveFiles(ExistingTarget::kKeep, data_target, data_path);
}

}  // namespace

bool IsUucpName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!IsUucpNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void UupcInboundPass(RunValues& run) {
  const FullPath pattern = Concat(run.transport_inbound_dir, "*.*");
  dos::Search search;
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    HandOverJob(run, FileName(search.found.name));
  }
}
