#include "common/pair_move.h"

#include <cstdint>
#include <string>

#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/path_helpers.h"
#include "common/status_screen.h"
#include "platform/dos_error.h"

namespace {

// The record holds each step's source, target and shown name on a line of
// its own, then this line: a record without it was cut short while it was
// being written, before any file moved.
constexpr std::string_view kRecordEnd = "END";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kRecordLines = 6;
constexpr std::size_t kLongestRecord =
    kRecordLines * (FullPath::kCapacity + kLineEnd.size()) + kRecordEnd.size() +
    kLineEnd.size();
constexpr uint8_t kExclusiveMode = dos::kOpenReadWrite | dos::kDenyAll;

std::string RecordText(const JobPair& pair) {
  std::string text;
  for (const PairStep* step : {&pair.first, &pair.second}) {
    text +=
        Concat(step->from, kLineEnd, step->to, kLineEnd, step->shown, kLineEnd);
  }
  return text + Concat(kRecordEnd, kLineEnd);
}

// A job file of the gateway's folder: "X_" or "D_" and a name.
bool IsJobName(std::string_view path, std::string_view gateway_dir) {
  if (!path.starts_with(gateway_dir)) return false;
  const std::string_view name = path.substr(gateway_dir.size());
  return name.size() > 2 && (name[0] == 'X' || name[0] == 'D') &&
         name[1] == '_' && name.find('\\') == std::string_view::npos;
}

// A record of ours names two job files of its own folder as targets.
bool ParseRecord(std::string_view text, std::string_view gateway_dir,
                 JobPair* pair) {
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
  return text == Concat(kRecordEnd, kLineEnd) &&
         IsJobName(pair->first.to, gateway_dir) &&
         IsJobName(pair->second.to, gateway_dir);
}

// The record's full name; false when it would not fit a name the platform
// takes whole (the pair's own names would not either).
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

bool MoveStep(const PairStep& step) {
  StatusLine(Concat("Moving ", step.shown.Empty() ? step.from : step.shown,
                    " as ", step.to));
  return MoveFiles(ExistingTarget::kKeep, step.from, step.to);
}

// "Back" is said once the file is back.
bool PutBack(const PairStep& step) {
  if (!MoveFiles(ExistingTarget::kKeep, step.to, step.from)) return false;
  StatusLine(Concat("Moving ", step.to, " back as ", step.from));
  return true;
}

// The record goes once the renames it names are on the disk; where the
// folder cannot be flushed it stays, and the next run finds its pair whole.
void DropRecord(PairMove* move) {
  if (dos::CommitDirectory(move->gateway_dir) == 0) {
    dos::EraseFile(move->record);
  }
  dos::CloseFile(&move->record_file);
}

// Writes the record, whole and on the disk, before any file moves.
bool WriteRecord(PairMove* move) {
  const std::string text = RecordText(move->pair);
  std::size_t written = 0;
  const bool whole = dos::WriteFile(&move->record_file, text.data(),
                                    text.size(), &written) == 0 &&
                     written == text.size();
  if (whole && dos::CommitFile(&move->record_file) == 0 &&
      dos::CommitDirectory(move->gateway_dir) == 0) {
    return true;
  }
  dos::EraseFile(move->record);
  dos::CloseFile(&move->record_file);
  return false;
}

bool StartRecord(PairMove* move) {
  if (!RecordName(move->gateway_dir, &move->record)) return false;
  int code = dos::MakeNewFile(move->record, 0, &move->record_file);
  // The gateway's folder is made for the first pair it gets.
  if (code == dos::kPathNotFound && MakePath(move->gateway_dir)) {
    code = dos::MakeNewFile(move->record, 0, &move->record_file);
  }
  if (code == dos::kFileExists && RecoverPairMove(move->gateway_dir)) {
    code = dos::MakeNewFile(move->record, 0, &move->record_file);
  }
  return code == 0 && WriteRecord(move);
}

// What the record of a run cut short says has to happen. An empty one was
// cut short before it was written, and so before any file moved. While the
// first file is still in its place neither has moved; once it has gone,
// the second follows, or else the first goes back. Anything else under the
// record's name is someone else's, and stays.
bool Settle(PairMove* move) {
  const auto keep = [move] {
    dos::CloseFile(&move->record_file);
    return false;
  };
  char text[kLongestRecord + 1];
  std::size_t got = 0;
  if (dos::ReadFile(&move->record_file, text, sizeof text, &got) != 0) {
    return keep();
  }
  if (got > 0) {
    JobPair& pair = move->pair;
    if (!ParseRecord(std::string_view(text, got), move->gateway_dir, &pair)) {
      return keep();
    }
    const Presence first = FileIs(pair.first.from);
    if (first == Presence::kUnknown) return keep();
    if (first == Presence::kGone) {
      const Presence second = FileIs(pair.second.from);
      if (second == Presence::kUnknown) return keep();
      if (second == Presence::kThere && !MoveStep(pair.second) &&
          !PutBack(pair.first)) {
        return keep();
      }
    }
  }
  DropRecord(move);
  return true;
}

}  // namespace

bool BeginPairMove(const JobPair& pair, PairMove* move) {
  move->pair = pair;
  move->gateway_dir = DirPart(pair.first.to);
  BeginCommit();
  if (!StartRecord(move)) {
    EndCommit();
    return false;
  }
  if (!MoveStep(pair.first)) {
    DropRecord(move);
    EndCommit();
    return false;
  }
  return true;
}

PairOutcome FinishPairMove(PairMove* move) {
  PairOutcome outcome = PairOutcome::kSplit;
  if (MoveStep(move->pair.second)) {
    outcome = PairOutcome::kMoved;
  } else if (PutBack(move->pair.first)) {
    outcome = PairOutcome::kStayed;
  }
  if (outcome == PairOutcome::kSplit) {
    dos::CloseFile(&move->record_file);
  } else {
    DropRecord(move);
  }
  EndCommit();
  return outcome;
}

PairOutcome MovePair(const JobPair& pair) {
  PairMove move;
  if (!BeginPairMove(pair, &move)) return PairOutcome::kStayed;
  return FinishPairMove(&move);
}

bool RecoverPairMove(std::string_view gateway_dir) {
  PairMove move;
  if (!RecordName(gateway_dir, &move.record)) return true;
  move.gateway_dir = gateway_dir;
  const int code =
      dos::OpenFile(move.record, kExclusiveMode, &move.record_file);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) return true;
  // Held by a run that is moving its pair, or not to be read now.
  if (code != 0) return false;
  BeginCommit();
  const bool settled = Settle(&move);
  EndCommit();
  return settled;
}
