#include "fx/fx_outbound_pass.h"

#include <optional>
#include <string>
#include <vector>

#include "common/dry_plan.h"
#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/gateway_job.h"
#include "common/line_reader.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"

namespace {

// The new command file is written under this extension and renamed only once
// it is complete, so FXUUCICO never finds a half-written one. No job file of
// FXUUCICO's ends like this.
constexpr std::string_view kUnfinishedExtension = ".$$$";
constexpr uint8_t kExclusiveMode = dos::kOpenReadWrite | dos::kDenyAll;

// Takes the first field and its space off the front of `rest`; empty, and
// `rest` unchanged, when no space is left.
std::string_view CutField(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return {};
  const std::string_view field = rest.substr(0, space + 1);
  rest.remove_prefix(space + 1);
  return field;
}

// A failed write would leave an unfinished command file behind; it goes
// before the program ends.
void FailUnfinished(dos::File& file, int code, std::string_view path) {
  dos::CloseFile(&file);
  dos::EraseFile(path);
  FatalIoError(code, path);
}

void WriteUnfinished(dos::File& file, std::string_view bytes,
                     std::string_view path) {
  std::size_t written = 0;
  int code = dos::WriteFile(&file, bytes.data(), bytes.size(), &written);
  if (code == 0 && written != bytes.size()) code = dos::kDiskWriteError;
  if (code != 0) FailUnfinished(file, code, path);
}

// What an earlier run left under the unfinished name when it was cut short
// holds the start of the very command file about to be written (or all of
// it), so taking its place loses nothing. Anything else there is someone
// else's.
bool IsUnfinishedCopy(std::string_view path, std::string_view content) {
  dos::File file;
  if (dos::OpenFile(path, kExclusiveMode, &file) != 0) return false;
  std::string held(content.size() + 1, '\0');
  std::size_t got = 0;
  const int code = dos::ReadFile(&file, held.data(), held.size(), &got);
  dos::CloseFile(&file);
  return code == 0 && got <= content.size() &&
         content.substr(0, got) == std::string_view(held).substr(0, got);
}

// Creates the unfinished command file new, never over an entry that is
// there and never through a link, unless it is an unfinished copy.
int MakeUnfinished(std::string_view path, std::string_view content,
                   dos::File* out) {
  int code = dos::MakeNewFile(path, 0, out);
  // The transport's folder went away during the run.
  if (code == dos::kPathNotFound) {
    MakePath(DirPart(path));
    code = dos::MakeNewFile(path, 0, out);
  }
  if (code == dos::kFileExists && IsUnfinishedCopy(path, content) &&
      dos::EraseFile(path) == 0) {
    code = dos::MakeNewFile(path, 0, out);
  }
  return code;
}

void CloseUnfinished(dos::File& file, std::string_view path) {
  if (const int code = dos::CloseFile(&file); code != 0) {
    dos::EraseFile(path);
    FatalIoError(code, path);
  }
}

// A command file written under its unfinished name, waiting for the batch's
// flush to take its name.
struct WrittenCommand {
  FullPath source;
  FullPath target;
  FullPath unfinished;
  // The target holds this very command file, which a run cut short after
  // its rename left there: it is replaced, never another job's.
  bool over_own = false;
};

// From its first unfinished file to the deletion of its gateway copies, a
// batch is one commit: signals to end the run wait for it.
struct CommandBatch {
  std::vector<WrittenCommand> written;
  // Data and execute files moved since the last flush: the command files
  // name them, so they reach the disk with them.
  std::vector<FullPath> moved;
  // How many of the written command files are flushed already: a flush of
  // the moved files ahead of the batch takes those written since.
  std::size_t flushed = 0;
  // Gateway copies were deleted with the transport's folder not yet
  // flushed after their renames, which its file system's order allows
  // (dos::KeepsOrder): both folders are flushed when the pass is done.
  bool unflushed = false;
};

// Moved files are flushed ahead of their batch once there are this many, so
// that a folder of many data files and few command files holds no long list.
constexpr std::size_t kMostMovedUnflushed = 4 * kCommandBatchSize;

// The batch's own files, not the whole file system: a gateway host's other
// programs may keep gigabytes waiting for the disk there.
void CommitBatchFiles(const RunValues& run, CommandBatch& batch) {
  std::vector<std::string_view> names;
  names.reserve(batch.written.size() - batch.flushed + batch.moved.size());
  for (std::size_t i = batch.flushed; i < batch.written.size(); ++i) {
    names.push_back(batch.written[i].unfinished.View());
  }
  for (const FullPath& moved : batch.moved) names.push_back(moved.View());
  if (const int code = dos::CommitFiles(names); code != 0) {
    FatalIoError(code, run.transport_system_dir);
  }
  batch.moved.clear();
  batch.flushed = batch.written.size();
}

// The batch under way, for the end of the program after a fatal error.
CommandBatch* open_batch = nullptr;

// A fatal error leaves no unfinished file behind: each holds nothing its
// gateway copy does not, and the job is converted again at the next run.
// A dry run's batch wrote none, and what is under those names stays.
void EraseOpenBatch() {
  if (open_batch == nullptr || DryRun()) return;
  for (const WrittenCommand& command : open_batch->written) {
    dos::EraseFile(command.unfinished);
  }
  open_batch->written.clear();
  open_batch->flushed = 0;
}

bool InBatch(const CommandBatch& batch, std::string_view target) {
  for (const WrittenCommand& command : batch.written) {
    if (command.target.View() == target) return true;
  }
  return false;
}

// The command files are on the disk before they take their names, as mail
// transfer agents keep their queue files: a crash after a rename never
// leaves FXUUCICO an empty one. The gateway's copies go only once the new
// names outlast a crash, or where the file system keeps order, once no
// crash can keep their deletion without the new names; otherwise their
// jobs are converted again at the next run.
void FinishBatch(const RunValues& run, CommandBatch& batch) {
  if (batch.written.empty()) return;
  // A dry run's batch only tells which command files a real run would
  // still hold under their unfinished names.
  if (DryRun()) {
    batch.written.clear();
    return;
  }
  // The hand-over looks at the folders once: its renames never replace
  // what another program put in a place meanwhile, and a deletion looks
  // at its file first.
  const dos::OneLookAtChanges look;
  // Their bytes may not be on the disk: none takes its name.
  CommitBatchFiles(run, batch);
  std::vector<FullPath> handed_over;
  for (const WrittenCommand& command : batch.written) {
    int why = 0;
    if (MoveFiles(command.over_own ? ExistingTarget::kReplace
                                   : ExistingTarget::kKeep,
                  command.unfinished, command.target, &why)) {
      handed_over.push_back(command.source);
      CountMoved(JobWay::kOut);
    } else {
      dos::EraseFile(command.unfinished);
      ReportFailedMove(command.source, why);
      CountWaiting(WaitReason::kMoveFailed);
    }
  }
  batch.written.clear();
  batch.flushed = 0;
  // A deletion cannot reach the disk ahead of the renames before it where
  // the file system keeps order. Elsewhere the gateway's folder is flushed
  // too: the names its data and execute files left there go to the disk
  // before their command files' do, which would leave them a job again.
  const bool in_order =
      !handed_over.empty() && dos::KeepsOrder(run.transport_system_dir);
  if (!handed_over.empty() &&
      (in_order || (dos::CommitDirectory(run.transport_system_dir) == 0 &&
                    dos::CommitDirectory(run.gateway_outbound_dir) == 0))) {
    for (const FullPath& source : handed_over) {
      DeleteMatching(ReadOnlyFiles::kClearFirst, source);
    }
  }
  batch.unflushed = batch.unflushed || in_order;
  EndCommit();
}

// What the pass has found out about its two folders, once for the run.
struct FolderCheck {
  ReachCheck reach;
  bool made = false;  // the transport's folder was made or found there
};

// The transport's folder is made for the first job file; a move that finds
// it gone later makes it again.
void MakeTransportFolder(const RunValues& run, FolderCheck& check) {
  if (check.made || DryRun()) return;
  MakePath(run.transport_system_dir);
  check.made = true;
}

// The most a rebuilt line holds, its CR LF included.
constexpr std::size_t kMostRebuiltLine = 255;

// Reads one request of the command file whole, whatever number of pieces
// the reader gives it in. Fields 2 and 6 are emptied as soon as a space
// ends them: the rewrite replaces them, so the line held is never longer
// than what the rewrite keeps of it, whatever their length. False, with
// the rest of the line unread, once the rebuilt line would be longer than
// 255 characters, which it always is when what it keeps is.
bool ReadRequest(LineReader& reader, std::string& line) {
  line.clear();
  int spaces = 0;
  std::size_t field_start = 0;
  // Characters of an open field 2 or 6 were left out for want of room.
  bool open_field_cut = false;
  WorkText piece;
  do {
    ReadLine(reader, piece);
    for (const char c : piece.View()) {
      if (c == ' ' && spaces < 6) {
        ++spaces;
        if (spaces == 2 || spaces == 6) {
          line.resize(field_start);
          open_field_cut = false;
        }
      }
      const bool may_be_replaced = spaces == 1 || spaces == 5;
      if (line.size() < kMostRebuiltLine) {
        line += c;
      } else if (may_be_replaced && c != ' ') {
        open_field_cut = true;
      } else {
        return false;
      }
      if (c == ' ') field_start = line.size();
    }
  } while (reader.line_full);
  return !open_field_cut;
}

// Reading a command file into its FXUUCICO form.
enum class Conversion : uint8_t {
  kConverted,
  kNotOpened,
  kTooLong,  // a rebuilt line would be longer than FXUUCICO's lines are
};

// Writes the new command file into `out`, its unfinished file, and adds it
// to the batch; the reader holds the gateway's copy until the new one is
// complete.
void WriteCommandFile(RunValues& run, CommandBatch& batch,
                      const WrittenCommand& command, std::string_view converted,
                      dos::File& out) {
  StatusLine(Concat("Moving ", command.source, " as ", command.target),
             LineKind::kRoutine);
  if (batch.written.empty()) BeginCommit();
  // In the batch from now on, so that a fatal error takes it with the others.
  batch.written.push_back(command);
  WriteUnfinished(out, converted, command.unfinished);
  // The disk takes it while the batch's next jobs are written.
  dos::StartWriteBack(&out);
  CloseUnfinished(out, command.unfinished);
  CloseReader(run.reader);
}

// The stem FXUUCICO knows the gateway's file `name` of the kind `kind` by,
// in upper case.
FileName UpperTransportStem(std::string_view name, std::string_view kind) {
  FileName stem;
  TransportStem(name, kind, stem);
  return FileName(UpperText(stem));
}

// The files of the gateway's job `stem` that are there, each with its
// FXUUCICO name.
std::vector<JobFile> JobFiles(const RunValues& run, std::string_view stem) {
  std::vector<JobFile> files;
  GatherJobFiles(run.gateway_outbound_dir, stem,
                 [&run](std::string_view found_name, std::string_view kind,
                        WorkText& target) {
                   target = WorkText(Concat(run.transport_system_dir,
                                            UpperTransportStem(found_name, kind),
                                            kind));
                   return true;
                 },
                 files);
  return files;
}

// The name the command file `command` is written under until it is
// complete.
FullPath UnfinishedName(const RunValues& run, const JobFile& command) {
  return Concat(run.transport_system_dir,
                UpperTransportStem(NamePart(command.source), command.kind),
                kUnfinishedExtension);
}

// Reads the gateway's command file into its FXUUCICO form, leaving it open
// in the reader when converted; otherwise nothing is open, and for a line
// too long `too_long` is its number.
Conversion ConvertCommandFile(RunValues& run, const JobFile& file,
                              std::string& converted, int& too_long) {
  LineReader& reader = run.reader;
  AssignReader(reader, file.source);
  if (!OpenReader(reader)) return Conversion::kNotOpened;
  converted.clear();
  constexpr std::string_view kKinds[] = {".DAT", ".XQT"};
  const FileName stem = UpperTransportStem(NamePart(file.source), file.kind);
  std::string request;
  for (int line = 1; line <= 2; ++line) {
    const std::string rebuilt =
        ReadRequest(reader, request)
            ? RebuildCommandLine(request, Concat(stem, kKinds[line - 1]))
            : std::string();
    if (rebuilt.empty() || rebuilt.size() > kMostRebuiltLine) {
      CloseReader(reader);
      too_long = line;
      return Conversion::kTooLong;
    }
    converted += rebuilt;
  }
  return Conversion::kConverted;
}

// The one line of a job that waits for its place in FXUUCICO's folder.
void Wait(const RunValues& run, std::string_view stem, std::string_view place,
          const std::vector<JobFile>& files) {
  StatusLine(Concat(run.gateway_outbound_dir, stem, ".* waits: ", place,
                    " is taken"),
             LineKind::kWait);
  ListJobFiles(files);
  CountWaiting(WaitReason::kPlaceTaken);
}

// A dry run's hand-over of a job whose places are free: a real run would
// find the unfinished name free, or holding an unfinished copy it replaces.
void WouldHandOver(const RunValues& run, CommandBatch& batch,
                   const std::vector<JobFile>& files, const JobFile* command,
                   std::string_view converted, std::string_view stem) {
  FullPath unfinished;
  if (command != nullptr) {
    unfinished = UnfinishedName(run, *command);
    if (PlaceTaken(unfinished) && !IsUnfinishedCopy(unfinished, converted)) {
      Wait(run, stem, unfinished, files);
      return;
    }
  }
  for (const JobFile& file : files) {
    if (!WouldMove(
            file.over_own ? ExistingTarget::kReplace : ExistingTarget::kKeep,
            file.source, file.source, file.target)) {
      CountWaiting(WaitReason::kMoveFailed);
      return;
    }
  }
  if (command != nullptr) {
    PlanContent(command->target, converted);
    batch.written.push_back(
        {command->source, command->target, unfinished, command->over_own});
  }
  CountMoved(JobWay::kOut);
}

// Another program asked for the command file while the reader held it:
// it gets the file where it lies, and the job waits for the next run. The
// unfinished file, where made, goes.
bool CommandWanted(RunValues& run, const JobFile* command, dos::File* out,
                   std::string_view unfinished) {
  if (command == nullptr || !dos::WantedElsewhere(run.reader.file)) {
    return false;
  }
  CloseReader(run.reader);
  if (dos::IsOpen(*out)) {
    dos::CloseFile(out);
    dos::EraseFile(unfinished);
  }
  ReportHeld(command->source, dos::HeldBy::kOpen);
  CountWaiting(WaitReason::kHeldOpen);
  return true;
}

// A job goes to FXUUCICO only whole, and only when none of its places there
// holds a file: two gateway jobs can share FXUUCICO's names, and the later
// would replace the earlier's files. Otherwise it waits whole, and goes at
// the first run after FXUUCICO has sent what is in its way.
void HandOverJob(RunValues& run, FolderCheck& check, CommandBatch& batch,
                 std::string_view stem) {
  // The job's files are looked at as the folders stood when it began.
  const dos::OneLookAtChanges look;
  std::vector<JobFile> files = JobFiles(run, stem);
  if (files.empty()) return;
  MakeTransportFolder(run, check);
  // Moves are renames, never copies: with the transport's folder on another
  // drive or host file system, a rewritten command file would reach it
  // while the job's data and execute files never could. The whole job
  // stays, and the run says so once.
  if (!CanReach(check.reach, run.gateway_outbound_dir,
                run.transport_system_dir)) {
    ListJobFiles(files);
    CountWaiting(WaitReason::kOtherFileSystem);
    return;
  }

  const JobFile* command = nullptr;
  std::string converted;
  for (const JobFile& file : files) {
    if (file.kind != ".CMD") continue;
    int line = 0;
    const Conversion conversion =
        ConvertCommandFile(run, file, converted, line);
    if (conversion == Conversion::kTooLong) {
      // Cut to 255 characters it would lose its line end: the job stays
      // for the sysop to shorten.
      StatusLine(Concat(run.gateway_outbound_dir, stem, ".* waits: line ",
                        std::to_string(line), " of ", file.source,
                        " would be longer than 255 characters rewritten"),
                 LineKind::kWait);
      ListJobFiles(files);
      CountWaiting(WaitReason::kNoPair);
      return;
    }
    if (conversion != Conversion::kConverted) {
      // Another program holds it open, or it is read-only.
      StatusLine(Concat(run.gateway_outbound_dir, stem, ".* waits: ",
                        file.source,
                        " cannot be had alone; another program may "
                        "hold it open"),
                 LineKind::kWait);
      ListJobFiles(files);
      CountWaiting(WaitReason::kHeldOpen);
      return;
    }
    command = &file;
  }
  // A command file the batch has written, and not yet named, takes its
  // place as well; the command file is the job's last, so it is asked
  // about last.
  const JobFile* taken = TakenPlace(files, command, converted);
  if (taken == nullptr && command != nullptr &&
      InBatch(batch, command->target)) {
    taken = command;
  }
  if (taken != nullptr) {
    if (command != nullptr) CloseReader(run.reader);
    Wait(run, stem, taken->target, files);
    return;
  }
  // A file another program still holds keeps the whole job back.
  if (!NoJobFileHeld(files, command)) {
    if (command != nullptr) CloseReader(run.reader);
    ListJobFiles(files);
    CountWaiting(WaitReason::kHeldOpen);
    return;
  }
  if (DryRun()) {
    if (command != nullptr) CloseReader(run.reader);
    WouldHandOver(run, batch, files, command, converted, stem);
    return;
  }
  // From the unfinished file to the gateway's copy deleted, nothing ends
  // the run half-way but a fatal error, which leaves the gateway's copy;
  // the batch's commit carries this one on to the batch's end. The
  // unfinished file is made before any file of the job moves: a name that
  // someone else's file holds is a place taken as well.
  BeginCommit();
  dos::File out;
  FullPath unfinished;
  if (command != nullptr) {
    unfinished = UnfinishedName(run, *command);
    const int made = MakeUnfinished(unfinished, converted, &out);
    if (made != 0) {
      CloseReader(run.reader);
      if (made == dos::kFileExists) {
        Wait(run, stem, unfinished, files);
      } else {
        StatusLine(Concat("Moving ", command->source, " as ", command->target),
                   LineKind::kRoutine);
        ReportFailedMove(command->source, made);
        CountWaiting(WaitReason::kMoveFailed);
      }
      EndCommit();
      return;
    }
  }
  if (CommandWanted(run, command, &out, unfinished)) {
    EndCommit();
    return;
  }
  for (const JobFile& file : files) {
    if (&file == command) break;
    bool held = false;
    if (!MoveJobFile(file, &held)) {
      if (command != nullptr) {
        dos::CloseFile(&out);
        dos::EraseFile(unfinished);
        CloseReader(run.reader);
      }
      CountWaiting(held ? WaitReason::kHeldOpen : WaitReason::kMoveFailed);
      EndCommit();
      return;
    }
    batch.moved.push_back(file.target);
    if (batch.moved.size() == kMostMovedUnflushed) CommitBatchFiles(run, batch);
  }
  if (CommandWanted(run, command, &out, unfinished)) {
    EndCommit();
    return;
  }
  if (command != nullptr) {
    WriteCommandFile(run, batch,
                     {command->source, command->target, unfinished,
                      command->over_own},
                     converted, out);
  } else {
    CountMoved(JobWay::kOut);
  }
  EndCommit();
}

}  // namespace

bool TransportStem(std::string_view name, std::string_view extension,
                   FileName& stem) {
  const WorkText lower_name = LowerText(name);
  const WorkText lower_extension = LowerText(extension);
  const std::size_t at = lower_name.View().find(lower_extension.View());
  if (at == std::string_view::npos) return false;
  std::string_view kept = lower_name.View().substr(0, at);
  if (!kept.empty()) kept.remove_prefix(1);
  stem = FileName(Concat("1", kept));
  return true;
}

std::string RebuildCommandLine(std::string_view line,
                               std::string_view new_name) {
  std::string_view rest = line;
  std::string out(CutField(rest));
  CutField(rest);
  out += new_name;
  out += ' ';
  out += CutField(rest);
  out += CutField(rest);
  out += CutField(rest);
  CutField(rest);
  out += new_name;
  out += ' ';
  out += rest;
  out += "\r\n";
  return out;
}

void FxOutboundPass(RunValues& run) {
  static bool erase_registered = false;
  if (!erase_registered) {
    dos::AddExitProc(EraseOpenBatch);
    erase_registered = true;
  }
  const FullPath pattern = Concat(run.gateway_outbound_dir, "*.*");
  FolderCheck check;
  CommandBatch batch;
  open_batch = &batch;
  // A job is handed over at its first file the listing finds. From that
  // find to the job handed over is one look at the folders, so that the
  // job's command file is taken as the listing found it.
  HandledStems handled;
  dos::Search search;
  std::optional<dos::OneLookAtChanges> step(std::in_place);
  for (int code = dos::FindFirst(pattern, 0, &search); code == 0;
       step.emplace(), code = dos::FindNext(&search)) {
    FileName stem;
    if (!GatewayStem(search.found.name, stem) ||
        !handled.Note(stem.View())) {
      continue;
    }
    HandOverJob(run, check, batch, stem);
    // A run that is to end (a screen refused a line, a signal came) first
    // hands over what it has written.
    if (batch.written.size() == kCommandBatchSize || EndWaits()) {
      FinishBatch(run, batch);
    }
  }
  FinishBatch(run, batch);
  open_batch = nullptr;
  // The pass's hand-overs outlast a crash before it ends: the renames, and
  // the deletions after them.
  if (batch.unflushed) {
    for (const std::string_view dir :
         {run.transport_system_dir.View(), run.gateway_outbound_dir.View()}) {
      if (const int code = dos::CommitDirectory(dir); code != 0) {
        FatalIoError(code, dir);
      }
    }
  }
}
