#include "common/pair_move.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/job_listing.h"
#include "common/job_numbering.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_pattern.h"

namespace {

// The record begins with this line and holds, for each pair, each step's
// source, target and shown name on a line of its own, then the end line:
// "END", a space and the checksum of all before it. A record that begins
// so and has no such end was cut short while it was being written, before
// any file moved. The earlier form had neither header nor checksum, its end
// line just "END"; such a record, whole, is settled as it was. Anyone can
// compute the checksum: it tells a torn write, and vouches for nothing.
constexpr std::string_view kRecordHeader = "TW PAIRMOVE 2";
constexpr std::string_view kRecordEnd = "END";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLinesPerPair = 6;
constexpr std::size_t kChecksumDigits = 8;
constexpr std::size_t kLongestRecord =
    kRecordHeader.size() + kLineEnd.size() +
    kPairBatchSize * kLinesPerPair * (FullPath::kCapacity + kLineEnd.size()) +
    kRecordEnd.size() + 1 + kChecksumDigits + kLineEnd.size();
constexpr uint8_t kExclusiveMode = dos::kOpenReadWrite | dos::kDenyAll;

struct NumberedPair {
  JobPair pair;
  FileName job;
  FullPath held;
};

// A batch's record, held open while its pairs move.
struct BatchRecord {
  FullName gateway_dir;
  PairSources sources;
  FullName name;
  dos::File file;
  // The folder's file system keeps order (dos::KeepsOrder): written so.
  bool in_order = false;
  // The folders the record's files move from.
  std::vector<FullName> source_dirs;
};

// Notes the folders the pair's files move from.
void NoteSourceDirs(const JobPair& pair, std::vector<FullName>* dirs) {
  for (const PairStep* step : {&pair.first, &pair.second}) {
    const FullName dir = DirPart(step->from);
    if (std::find_if(dirs->begin(), dirs->end(), [&dir](const FullName& in) {
          return in.View() == dir.View();
        }) == dirs->end()) {
      dirs->push_back(dir);
    }
  }
}

// FNV-1a: a torn or foreign text gives another value, which is all the end
// line has to tell.
std::string Checksum(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : text) {
    hash = (hash ^ c) * 16777619u;
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits(kChecksumDigits, '0');
  for (std::size_t i = kChecksumDigits; i-- > 0; hash >>= 4) {
    digits[i] = kDigits[hash & 0xF];
  }
  return digits;
}

std::string RecordText(const std::vector<NumberedPair>& pairs) {
  std::string text = Concat(kRecordHeader, kLineEnd);
  for (const NumberedPair& numbered : pairs) {
    for (const PairStep* step : {&numbered.pair.first, &numbered.pair.second}) {
      for (const std::string_view part : {step->from.View(), step->to.View(),
                                          step->shown.View()}) {
        text += part;
        text += kLineEnd;
      }
    }
  }
  return text + Concat(kRecordEnd, " ", Checksum(text), kLineEnd);
}

// A name DOS gives a device, with an extension or without: a file under it
// would be that device, or, on a host without them, a file nobody meant.
bool IsDeviceName(std::string_view name) {
  const WorkText stem = UpperText(name.substr(0, name.find('.')));
  const std::string_view word = stem.View();
  for (const std::string_view device :
       {"CON", "PRN", "AUX", "NUL", "CLOCK$", "EMMXXXX0"}) {
    if (word == device) return true;
  }
  return word.size() == 4 && (word.starts_with("COM") ||
                              word.starts_with("LPT")) &&
         word[3] >= '1' && word[3] <= '9';
}

// One level of a path as a pass makes it: a plain 8.3 name, no device's.
bool IsPlainLevel(std::string_view level) {
  return !level.empty() && level.front() != '.' && dos::IsShortName(level) &&
         !IsDeviceName(level);
}

// A job file of the gateway's folder: "X_" or "D_" and a job number.
bool IsJobName(std::string_view path, std::string_view gateway_dir) {
  if (!path.starts_with(gateway_dir)) return false;
  const std::string_view name = path.substr(gateway_dir.size());
  if (name.size() <= 2 || (name[0] != 'X' && name[0] != 'D') ||
      name[1] != '_' || !IsPlainLevel(name)) {
    return false;
  }
  for (const char c : name.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The one job a pair of a record of ours can describe: its two files from
// the folders the run's pass takes them from, as the execute and the data
// file of one job number in the gateway's folder; a status line that names
// the very file that moves.
bool DescribesOneJob(const JobPair& pair, std::string_view gateway_dir,
                     const PairSources& sources) {
  const auto fits = [gateway_dir](const PairStep& step,
                                  const StepSource& source) {
    return IsJobName(step.to, gateway_dir) && IsPairSource(source, step.from) &&
           (step.shown.Empty() || SameName(step.shown, step.from));
  };
  if (!fits(pair.first, sources.first) || !fits(pair.second, sources.second)) {
    return false;
  }
  const std::string_view first = pair.first.to.View().substr(gateway_dir.size());
  const std::string_view second =
      pair.second.to.View().substr(gateway_dir.size());
  return first[0] != second[0] && first.substr(1) == second.substr(1) &&
         !SameName(pair.first.from, pair.second.from);
}

bool ParsePair(std::string_view& text, std::string_view gateway_dir,
               const PairSources& sources, JobPair* pair) {
  for (FullPath* line :
       {&pair->first.from, &pair->first.to, &pair->first.shown,
        &pair->second.from, &pair->second.to, &pair->second.shown}) {
    const std::size_t end = text.find(kLineEnd);
    if (end == std::string_view::npos || end > FullPath::kCapacity) {
      return false;
    }
    *line = text.substr(0, end);
    text.remove_prefix(end + kLineEnd.size());
  }
  return DescribesOneJob(*pair, gateway_dir, sources);
}

// A record of ours names pairs of this run's jobs, up to `end`.
bool ParsePairs(std::string_view text, std::string_view end,
                std::string_view gateway_dir, const PairSources& sources,
                std::vector<JobPair>* pairs) {
  while (text != end) {
    if (pairs->size() == kPairBatchSize) return false;
    JobPair pair;
    if (!ParsePair(text, gateway_dir, sources, &pair)) return false;
    pairs->push_back(pair);
  }
  return !pairs->empty();
}

RecordKind ReadRecord(std::string_view text, std::string_view gateway_dir,
                      const PairSources& sources, std::vector<JobPair>* pairs) {
  const std::string header = Concat(kRecordHeader, kLineEnd);
  // Nothing of it, or part of the header, was written.
  if (text.size() < header.size() &&
      std::string_view(header).starts_with(text)) {
    return RecordKind::kCutShort;
  }
  if (!text.starts_with(header)) {
    return ParsePairs(text, Concat(kRecordEnd, kLineEnd), gateway_dir, sources,
                      pairs)
               ? RecordKind::kWhole
               : RecordKind::kForeign;
  }
  const std::size_t end_size =
      kRecordEnd.size() + 1 + kChecksumDigits + kLineEnd.size();
  if (text.size() < header.size() + end_size) return RecordKind::kCutShort;
  const std::string_view body = text.substr(0, text.size() - end_size);
  if (text.substr(body.size()) !=
      Concat(kRecordEnd, " ", Checksum(body), kLineEnd)) {
    return RecordKind::kCutShort;
  }
  return ParsePairs(text.substr(header.size()), text.substr(body.size()),
                    gateway_dir, sources, pairs)
             ? RecordKind::kWhole
             : RecordKind::kForeign;
}

// The record's full name; false when it would not fit a name the platform
// takes whole (the pairs' own names would not either).
bool RecordName(std::string_view gateway_dir, FullName* record) {
  const std::string name = Concat(gateway_dir, kPairRecordName);
  if (name.size() > FullName::kCapacity) return false;
  *record = std::string_view(name);
  return true;
}

// Whether an ordinary file is there. What a folder that cannot be read
// holds is not known, and nothing may be decided by it.
enum class Presence { kThere, kGone, kUnknown };

Presence FileIs(std::string_view path) {
  dos::Search search;
  const int code = dos::FindFirst(path, 0, &search);
  if (code == 0) return Presence::kThere;
  if (code == dos::kNoMoreFiles) return Presence::kGone;
  return Presence::kUnknown;
}

bool MoveStep(const PairStep& step, bool* held = nullptr) {
  return MoveAnnounced(ExistingTarget::kKeep,
                       step.shown.Empty() ? step.from : step.shown, step.from,
                       step.to, held);
}

// "Back" is said once the file is back.
bool PutBack(const PairStep& step) {
  int why = 0;
  if (!MoveFiles(ExistingTarget::kKeep, step.to, step.from, &why)) {
    ReportFailedMove(step.to, why);
    return false;
  }
  StatusLine(Concat("Moving ", step.to, " back as ", step.from),
             LineKind::kWait);
  return true;
}

// Moves are renames: a pair whose files lie on another drive or host file
// system than the gateway's folder cannot go, which the run says once.
bool ReachesGateway(std::string_view from, std::string_view gateway_dir) {
  static ReachCheck reach;
  return CanReach(reach, DirPart(from), gateway_dir);
}

// The record goes once the renames it names are on the disk, or, where
// the file system keeps order, once nothing can put its erasure there
// ahead of them; where the folder cannot be flushed it stays, and the next
// run finds its pairs whole. Elsewhere the folders the files left are
// flushed too: a name the disk still held there once the record had gone
// would be taken for a new job. True when the erasure still waits for a
// flush of the folder. It is closed before it is erased: Windows erases no
// file that is still open.
bool DropRecord(BatchRecord* record) {
  const bool flushed_later = record->in_order;
  bool flushed =
      flushed_later || dos::CommitDirectory(record->gateway_dir) == 0;
  if (!flushed_later) {
    for (const FullName& dir : record->source_dirs) {
      flushed = flushed && dos::CommitDirectory(dir) == 0;
    }
  }
  dos::CloseFile(&record->file);
  if (flushed) dos::EraseFile(record->name);
  return flushed_later;
}

// Writes the record, whole and on the disk, before any file moves; 0, or
// why not.
int WriteRecord(BatchRecord* record, const std::vector<NumberedPair>& pairs) {
  const std::string text = RecordText(pairs);
  std::size_t written = 0;
  int code = dos::WriteFile(&record->file, text.data(), text.size(), &written);
  if (code == 0 && written != text.size()) code = dos::kDiskWriteError;
  // Where the file system keeps order the record's name is bound to reach
  // the disk before the renames after it: only its bytes must go ahead.
  record->in_order = code == 0 && dos::KeepsOrder(record->gateway_dir);
  if (code == 0) {
    code = record->in_order ? dos::CommitFiles({record->name.View()})
                            : dos::CommitFile(&record->file);
  }
  if (code == 0 && !record->in_order) {
    code = dos::CommitDirectory(record->gateway_dir);
  }
  if (code == 0) return 0;
  dos::CloseFile(&record->file);
  dos::EraseFile(record->name);
  return code;
}

// No pair goes without its record: one that cannot be made or written is
// said once a run, and the run ends as one whose moves failed.
void ReportNoRecord(const BatchRecord& record, int code) {
  static bool told = false;
  if (told) return;
  told = true;
  StatusLine(Concat("Jobs wait: ", record.name, " cannot be written (",
                    dos::ErrorMeaning(code), ", error ", std::to_string(code),
                    ")"),
             LineKind::kWait);
  NoteRunFailure(kRunMoveFailed);
}

bool StartRecord(BatchRecord* record, const std::vector<NumberedPair>& pairs,
                 bool* foreign) {
  for (const NumberedPair& numbered : pairs) {
    NoteSourceDirs(numbered.pair, &record->source_dirs);
  }
  if (!RecordName(record->gateway_dir, &record->name)) return false;
  int code = dos::MakeNewFile(record->name, 0, &record->file);
  // The gateway's folder is made for the first pair it gets.
  if (code == dos::kPathNotFound && MakePath(record->gateway_dir)) {
    code = dos::MakeNewFile(record->name, 0, &record->file);
  }
  if (code == dos::kFileExists) {
    // Someone else's file, or a batch not yet settled, is there. What holds
    // the name unseen, to the DOS view not there at all (a link, a FIFO),
    // is someone else's too.
    RecordState state = RecoverPairMove(record->gateway_dir, record->sources);
    if (state == RecordState::kClear) {
      code = dos::MakeNewFile(record->name, 0, &record->file);
      if (code == dos::kFileExists) {
        state = RecoverPairMove(record->gateway_dir, record->sources);
        if (state == RecordState::kClear) state = RecordState::kForeign;
      }
    }
    if (state == RecordState::kForeign) {
      TellForeignRecord(record->gateway_dir);
      *foreign = true;
    }
    if (state != RecordState::kClear) return false;
  }
  if (code == 0) code = WriteRecord(record, pairs);
  if (code != 0) ReportNoRecord(*record, code);
  return code == 0;
}

enum class PairOutcome {
  kMoved,   // both files are in the gateway
  kStayed,  // both files are where they were
  kSplit,   // a file could go neither on nor back
};

// A pair of the record being moved. The held file's close is checked as
// any read's: a failure ends the run between the moves, and the next run
// makes the second.
PairOutcome MovePair(const NumberedPair& numbered,
                     std::string_view gateway_dir) {
  const JobPair& pair = numbered.pair;
  const auto stays = [](WaitReason why) {
    CountWaiting(why);
    return PairOutcome::kStayed;
  };
  // A pair that waits before its first move: a dry run's listing names
  // both files, which no move has named.
  const auto waits = [&pair, &stays](WaitReason why) {
    for (const PairStep* step : {&pair.first, &pair.second}) {
      ListFile(step->from, step->to);
    }
    return stays(why);
  };
  // Both files are looked at as the folders stood when the pair began.
  const dos::OneLookAtChanges look;
  if (!ReachesGateway(pair.first.from, gateway_dir) ||
      !ReachesGateway(pair.second.from, gateway_dir)) {
    return waits(WaitReason::kOtherFileSystem);
  }
  // A file another program still holds keeps the whole pair back.
  if (!NoneHeld({pair.first.from, pair.second.from})) {
    return stays(WaitReason::kHeldOpen);
  }
  dos::File held;
  if (!numbered.held.Empty()) {
    if (const int code = dos::OpenFile(numbered.held, kExclusiveMode, &held);
        code != 0) {
      StatusLine(Concat(numbered.held, " waits: it cannot be had alone (",
                        dos::ErrorMeaning(code), ", error ",
                        std::to_string(code),
                        "); another program may hold it open"),
                 LineKind::kWait);
      return waits(WaitReason::kHeldOpen);
    }
  }
  // Someone asked for the held file since it was read: they get it where
  // it lies.
  if (!numbered.held.Empty() && dos::WantedElsewhere(held)) {
    CheckIo(dos::CloseFile(&held), numbered.held);
    ReportHeld(numbered.held, dos::HeldBy::kOpen);
    return stays(WaitReason::kHeldOpen);
  }
  bool first_held = false;
  const bool first_moved = MoveStep(pair.first, &first_held);
  if (!numbered.held.Empty()) CheckIo(dos::CloseFile(&held), numbered.held);
  if (!first_moved) {
    return stays(first_held ? WaitReason::kHeldOpen : WaitReason::kMoveFailed);
  }
  bool second_held = false;
  if (MoveStep(pair.second, &second_held)) {
    CountMoved(JobWay::kIn);
    return PairOutcome::kMoved;
  }
  // In a dry run the first file never left.
  if (DryRun() || PutBack(pair.first)) {
    return stays(second_held ? WaitReason::kHeldOpen
                             : WaitReason::kMoveFailed);
  }
  return PairOutcome::kSplit;
}

NumberedPair Numbered(const PlannedPair& planned, const FileName& job) {
  NumberedPair numbered{planned.pair, job, planned.held};
  numbered.pair.first.to += job;
  numbered.pair.second.to += job;
  return numbered;
}

// What moving a batch from one of its pairs on came to.
struct RoundEnd {
  std::size_t next;  // the first pair not handled
  bool go_on;        // whether more pairs may go to the folder
  // Why the pairs not handled wait.
  WaitReason why = WaitReason::kMoveFailed;
};

// Whether `job` is still the folder's next number. A number above all
// there is followed by the next in turn while the folder's names changed
// by our own moves alone since `others` was marked.
bool StillNext(std::string_view dir, const FileName& job, bool in_turn,
               uint64_t others) {
  if (in_turn && others != 0 && dos::OthersChanges(dir) == others) {
    return true;
  }
  return NextJobNumber(dir) == job.View();
}

// Numbers the pairs from `from` on, from the folder's next number, records
// them and moves them in order, until one finds its number taken or does
// not move. The signals that would end the run wait for the whole round,
// a few milliseconds.
RoundEnd MoveRound(PairBatch& batch, std::size_t from) {
  const bool dry = DryRun();
  // Marked before the numbers are taken: whatever others do from here on
  // is looked for before each pair.
  const uint64_t others = dry ? 0 : dos::OthersChanges(batch.gateway_dir);
  bool in_turn = false;
  std::vector<NumberedPair> pairs;
  for (FileName job = dry && !batch.dry_next.Empty()
                          ? batch.dry_next
                          : NextJobNumber(batch.gateway_dir, &in_turn);
       !job.Empty() && from + pairs.size() < batch.planned.size();
       job = dry ? FollowingFreeJobNumber(batch.gateway_dir, job)
                 : FollowingJobNumber(job)) {
    pairs.push_back(Numbered(batch.planned[from + pairs.size()], job));
  }
  if (pairs.empty()) return {from, false};
  // A dry run writes no record: nothing it does needs one.
  BatchRecord record;
  record.gateway_dir = batch.gateway_dir;
  record.sources = batch.source_folders;
  BeginCommit();
  bool foreign = false;
  if (!dry && !StartRecord(&record, pairs, &foreign)) {
    EndCommit();
    return {from, false,
            foreign ? WaitReason::kForeignRecord : WaitReason::kMoveFailed};
  }
  std::size_t done = 0;
  while (done < pairs.size()) {
    // The folder that showed the pair's number free is the one it moves in.
    const dos::OneLookAtChanges look;
    // A run that is to end (a signal came, the screen refused a line) ends
    // between two pairs, once its record is gone.
    if (done > 0 &&
        (EndWaits() || (!dry && !StillNext(batch.gateway_dir, pairs[done].job,
                                           in_turn, others)))) {
      break;
    }
    const PairOutcome outcome = MovePair(pairs[done], batch.gateway_dir);
    if (outcome == PairOutcome::kSplit) {
      dos::CloseFile(&record.file);
      EndCommit();
      return {from + done, false};
    }
    ++done;
    if (outcome == PairOutcome::kStayed) break;
  }
  if (dry) {
    batch.dry_next = FollowingFreeJobNumber(batch.gateway_dir,
                                            pairs[done - 1].job);
  } else if (DropRecord(&record)) {
    batch.unflushed = true;
  }
  EndCommit();
  return {from + done, true};
}

// A file whose move was cut short between its two steps is under both
// names: its old one goes, said as the move it finishes. Anything else
// under the new name stays.
bool FinishCutShort(const PairStep& step) {
  if (FileIs(step.to) != Presence::kThere ||
      !MoveFiles(ExistingTarget::kKeep, step.from, step.to)) {
    return false;
  }
  StatusLine(Concat("Moving ", step.shown.Empty() ? step.from : step.shown,
                    " as ", step.to),
             LineKind::kRoutine);
  return true;
}

// What a record's pair of a run cut short says has to happen. While the
// first file is in its place the pair has not moved, or went back; once it
// has gone, the second follows, or else the first goes back. A pair whose
// both targets are there is whole, and a file under the second's old name
// is a new one that stays.
bool SettlePair(const JobPair& pair) {
  Presence first = FileIs(pair.first.from);
  if (first == Presence::kThere && FinishCutShort(pair.first)) {
    first = Presence::kGone;
  }
  if (first != Presence::kGone) return first == Presence::kThere;
  Presence second = FileIs(pair.second.from);
  if (second == Presence::kThere && FinishCutShort(pair.second)) {
    second = Presence::kGone;
  }
  if (second != Presence::kThere) return second == Presence::kGone;
  const Presence first_target = FileIs(pair.first.to);
  const Presence second_target = FileIs(pair.second.to);
  if (first_target == Presence::kUnknown ||
      second_target == Presence::kUnknown) {
    return false;
  }
  if (first_target == Presence::kThere && second_target == Presence::kThere) {
    return true;
  }
  return MoveStep(pair.second) || PutBack(pair.first);
}

// A record cut short was written before any file moved, and goes.
// Anything under the record's name that is not one of ours is someone
// else's, and stays.
RecordState Settle(BatchRecord* record) {
  const auto keep = [record](RecordState state) {
    dos::CloseFile(&record->file);
    return state;
  };
  std::string text(kLongestRecord + 1, '\0');
  std::size_t got = 0;
  if (dos::ReadFile(&record->file, text.data(), text.size(), &got) != 0) {
    return keep(RecordState::kWaiting);
  }
  text.resize(got);
  std::vector<JobPair> pairs;
  const RecordKind kind =
      ReadRecord(text, record->gateway_dir, record->sources, &pairs);
  if (kind == RecordKind::kForeign) return keep(RecordState::kForeign);
  // Another program asked for the record since it was opened: it gets it
  // as it lies, and the pairs wait.
  if (dos::WantedElsewhere(record->file)) {
    ReportHeld(record->name, dos::HeldBy::kOpen);
    return keep(RecordState::kWaiting);
  }
  bool settled = true;
  for (const JobPair& pair : pairs) {
    NoteSourceDirs(pair, &record->source_dirs);
    settled = SettlePair(pair) && settled;
  }
  if (!settled) return keep(RecordState::kWaiting);
  DropRecord(record);
  return RecordState::kClear;
}

// The bytes of `text` from `at`, up to eight, upper-cased; 0 past its end.
uint64_t FoldedWordAt(std::string_view text, std::size_t at) {
  uint64_t word = 0;
  std::memcpy(&word, text.data() + at, std::min(sizeof word, text.size() - at));
  return UpperWord(word);
}

uint32_t SourceHash(std::string_view source) {
  uint64_t hash = source.size();
  for (std::size_t at = 0; at < source.size(); at += sizeof(uint64_t)) {
    hash = (hash ^ FoldedWordAt(source, at)) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
  }
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool SameSource(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); at += sizeof(uint64_t)) {
    if (FoldedWordAt(a, at) != FoldedWordAt(b, at)) return false;
  }
  return true;
}

// A source's slot in the batch's table: the one that holds a planned file
// of the same name in any case, else the empty one where it would go. Null
// only where the table holds no such file and has no room, which a batch
// of at most its size never comes to.
uint16_t* FindSource(PairBatch& batch, std::string_view source,
                     uint32_t hash) {
  const std::size_t size = batch.sources.size();
  for (std::size_t probe = 0; probe < size; ++probe) {
    const std::size_t at = (hash + probe) % size;
    uint16_t& slot = batch.sources[at];
    if (slot == 0) return &slot;
    if (batch.source_hashes[at] != hash) continue;
    const JobPair& pair = batch.planned[(slot - 1) / 2].pair;
    const PairStep& step = (slot - 1) % 2 == 0 ? pair.first : pair.second;
    if (SameSource(step.from, source)) return &slot;
  }
  return nullptr;
}

// A folder under the record's name is no record; what else cannot be
// opened is another run's record, held while its batch moves.
RecordState NotOpened(std::string_view name) {
  uint8_t attributes = 0;
  return dos::GetAttributes(name, &attributes) == 0 &&
                 (attributes & dos::kDirectory) != 0
             ? RecordState::kForeign
             : RecordState::kWaiting;
}

}  // namespace

bool IsPairSource(const StepSource& source, std::string_view path) {
  const std::string_view dir = source.dir.View();
  if (dir.empty() || dir.back() != '\\' || path.size() <= dir.size() ||
      !SameName(path.substr(0, dir.size()), dir)) {
    return false;
  }
  std::string_view rest = path.substr(dir.size());
  for (;;) {
    const std::size_t end = rest.find('\\');
    if (!IsPlainLevel(rest.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    if (!source.below) return false;
    rest.remove_prefix(end + 1);
  }
}

bool AddPair(PairBatch* batch, const PlannedPair& pair) {
  const std::string_view sources[] = {pair.pair.first.from,
                                      pair.pair.second.from};
  const uint32_t hashes[] = {SourceHash(sources[0]), SourceHash(sources[1])};
  for (std::size_t which = 0; which < 2; ++which) {
    const uint16_t* slot = FindSource(*batch, sources[which], hashes[which]);
    if (slot != nullptr && *slot != 0) return false;
  }
  if (batch->planned.size() == kPairBatchSize) MoveBatch(batch);
  batch->planned.push_back(pair);
  const std::size_t place = batch->planned.size() - 1;
  for (std::size_t which = 0; which < 2; ++which) {
    uint16_t* slot = FindSource(*batch, sources[which], hashes[which]);
    if (slot != nullptr && *slot == 0) {
      *slot = static_cast<uint16_t>(1 + 2 * place + which);
      batch->source_hashes[static_cast<std::size_t>(
          slot - batch->sources.data())] = hashes[which];
    }
  }
  return true;
}

bool MakesNoPair(std::string_view execute_path, std::string_view why) {
  StatusLine(Concat(execute_path, " waits: ", why), LineKind::kWait);
  ListFile(execute_path, "");
  CountWaiting(WaitReason::kNoPair);
  return true;
}

void MoveBatch(PairBatch* batch) {
  RoundEnd end{0, true};
  while (end.go_on && end.next < batch->planned.size()) {
    end = MoveRound(*batch, end.next);
  }
  for (std::size_t i = end.next; i < batch->planned.size(); ++i) {
    // Someone else's file took the record's name once the batch was
    // planned: each of its jobs is named, as before any pass.
    if (end.why == WaitReason::kForeignRecord) {
      const JobPair& pair = batch->planned[i].pair;
      const bool execute_first =
          NamePart(pair.first.to).View().starts_with("X_");
      StatusLine(Concat(execute_first ? pair.first.from : pair.second.from,
                        " waits: ", batch->gateway_dir, kPairRecordName,
                        " is no record of ours"),
                 LineKind::kWait);
    }
    CountWaiting(end.why);
  }
  batch->planned.clear();
  batch->sources.fill(0);
}

void HandOverPairs(
    std::string_view pattern, std::string_view gateway_dir,
    const PairSources& sources,
    const std::function<bool(std::string_view name, PairBatch& batch)>& plan) {
  PairBatch batch;
  batch.gateway_dir = gateway_dir;
  batch.source_folders = sources;
  dos::Search search;
  for (bool first = true;; first = false) {
    // A full batch moves before the next step's look, not within it: each
    // of its pairs takes a look of its own at what others did meanwhile.
    if (batch.planned.size() == kPairBatchSize) MoveBatch(&batch);
    FileName name;
    bool planned = false;
    {
      // A job is planned from the folder as its search step saw it, which
      // spares looking at its file again; a batch's moves look anew.
      const dos::OneLookAtChanges look;
      const int code = first ? dos::FindFirst(pattern, 0, &search)
                             : dos::FindNext(&search);
      if (code != 0) break;
      name = FileName(search.found.name);
      planned = plan(name, batch);
    }
    if (!planned) {
      MoveBatch(&batch);
      plan(name, batch);
    }
  }
  MoveBatch(&batch);
  // The pass's moves outlast a crash before it ends.
  if (batch.unflushed) {
    if (const int code = dos::CommitDirectory(gateway_dir); code != 0) {
      FatalIoError(code, gateway_dir);
    }
  }
}

RecordState RecoverPairMove(std::string_view gateway_dir,
                            const PairSources& sources) {
  BatchRecord record;
  if (!RecordName(gateway_dir, &record.name)) return RecordState::kClear;
  record.gateway_dir = gateway_dir;
  record.sources = sources;
  const int code = dos::OpenFile(record.name, kExclusiveMode, &record.file);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) {
    return RecordState::kClear;
  }
  if (code != 0) return NotOpened(record.name);
  BeginCommit();
  const RecordState state = Settle(&record);
  EndCommit();
  return state;
}

RecordState LookAtPairRecord(std::string_view gateway_dir,
                             const PairSources& sources) {
  FullName name;
  if (!RecordName(gateway_dir, &name)) return RecordState::kClear;
  dos::File file;
  const int code = dos::OpenFile(name, dos::kOpenRead | dos::kDenyWrite, &file);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) {
    return RecordState::kClear;
  }
  if (code != 0) return NotOpened(name);
  std::string text(kLongestRecord + 1, '\0');
  std::size_t got = 0;
  const int read = dos::ReadFile(&file, text.data(), text.size(), &got);
  dos::CloseFile(&file);
  text.resize(got);
  return read == 0 &&
                 KindOfRecord(text, gateway_dir, sources) == RecordKind::kForeign
             ? RecordState::kForeign
             : RecordState::kWaiting;
}

void TellForeignRecord(std::string_view gateway_dir) {
  static bool told = false;
  if (told) return;
  told = true;
  StatusLine(Concat("Jobs wait: ", gateway_dir, kPairRecordName,
                    " is no record of ours; see whose it is, then move it "
                    "out of that folder"),
             LineKind::kWait);
  NoteRunFailure(kRunForeignRecord);
}

RecordKind KindOfRecord(std::string_view text, std::string_view gateway_dir,
                        const PairSources& sources) {
  std::vector<JobPair> pairs;
  return ReadRecord(text, gateway_dir, sources, &pairs);
}
