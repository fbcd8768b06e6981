#include "common/pair_move.h"

#include <cstdint>
#include <string>

#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/path_helpers.h"
#include "common/status_screen.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"

namespace {

// The record's last line: a record without it was cut short while it was
// being written, before any file of its pair moved.
constexpr std::string_view kRecordEnd = "END";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLongestRecord =
    4 * (FullPath::kCapacity + kLineEnd.size()) + kRecordEnd.size() +
    kLineEnd.size();
constexpr uint8_t kExclusiveMode = dos::kOpenReadWrite | dos::kDenyAll;

std::string RecordText(const JobPair& pair) {
  return Concat(pair.execute_from, kLineEnd, pair.execute_to, kLineEnd,
                pair.data_from, kLineEnd, pair.data_to, kLineEnd, kRecordEnd,
                kLineEnd);
}

// A record of ours names the pair's targets in its own folder.
bool ParseRecord(std::string_view text, std::string_view gateway_dir,
                 JobPair* pair) {
  for (FullPath* path : {&pair->execute_from, &pair->execute_to,
                         &pair->data_from, &pair->data_to}) {
    const std::size_t end = text.find(kLineEnd);
    if (end == std::string_view::npos || end > FullPath::kCapacity) {
      return false;
    }
    *path = text.substr(0, end);
    text.remove_prefix(end + kLineEnd.size());
  }
  return text == Concat(kRecordEnd, kLineEnd) &&
         pair->execute_to.View().starts_with(Concat(gateway_dir, "X_")) &&
         pair->data_to.View().starts_with(Concat(gateway_dir, "D_"));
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

void Announce(std::string_view from, std::string_view to) {
  StatusLine(Concat("Moving ", from, " as ", to));
}

bool MoveOne(std::string_view from, std::string_view to) {
  return MoveFiles(ExistingTarget::kKeep, from, to);
}

// "Back" is said once the execute file is back.
bool PutBack(const JobPair& pair) {
  if (!MoveOne(pair.execute_to, pair.execute_from)) return false;
  StatusLine(
      Concat("Moving ", pair.execute_to, " back as ", pair.execute_from));
  return true;
}

// The record goes once the renames it names are on the disk; where the
// folder cannot be flushed it stays, and the next run finds its pair whole.
void DropRecord(std::string_view record, std::string_view gateway_dir,
                dos::File* file) {
  if (dos::CommitDirectory(gateway_dir) == 0) dos::EraseFile(record);
  dos::CloseFile(file);
}

// Writes the record, whole and on the disk, before any file moves.
bool WriteRecord(std::string_view record, std::string_view gateway_dir,
                 const JobPair& pair, dos::File* file) {
  const std::string text = RecordText(pair);
  std::size_t written = 0;
  if (dos::WriteFile(file, text.data(), text.size(), &written) == 0 &&
      written == text.size() && dos::CommitFile(file) == 0 &&
      dos::CommitDirectory(gateway_dir) == 0) {
    return true;
  }
  dos::EraseFile(record);
  dos::CloseFile(file);
  return false;
}

PairOutcome MoveWithRecord(const JobPair& pair, std::string_view gateway_dir) {
  FullName record;
  if (!RecordName(gateway_dir, &record)) return PairOutcome::kStayed;
  dos::File file;
  int code = dos::MakeNewFile(record, 0, &file);
  if (code == dos::kFileExists && RecoverPairMove(gateway_dir)) {
    code = dos::MakeNewFile(record, 0, &file);
  }
  if (code != 0 || !WriteRecord(record, gateway_dir, pair, &file)) {
    return PairOutcome::kStayed;
  }
  Announce(pair.execute_from, pair.execute_to);
  if (!MoveOne(pair.execute_from, pair.execute_to)) {
    DropRecord(record, gateway_dir, &file);
    return PairOutcome::kStayed;
  }
  Announce(pair.data_from, pair.data_to);
  if (MoveOne(pair.data_from, pair.data_to)) {
    DropRecord(record, gateway_dir, &file);
    return PairOutcome::kMoved;
  }
  if (PutBack(pair)) {
    DropRecord(record, gateway_dir, &file);
    return PairOutcome::kStayed;
  }
  dos::CloseFile(&file);
  return PairOutcome::kSplit;
}

// What the record of a run cut short says has to happen. An empty one was
// cut short before it was written, and so before any file moved. The
// execute file moves first, so while it is still in its place neither file
// has moved; once it has gone, the data file follows, or else it goes back.
// Anything else under the record's name is someone else's, and stays.
bool Settle(std::string_view record, std::string_view gateway_dir,
            dos::File* file) {
  const auto keep = [file] {
    dos::CloseFile(file);
    return false;
  };
  char text[kLongestRecord + 1];
  std::size_t got = 0;
  if (dos::ReadFile(file, text, sizeof text, &got) != 0) return keep();
  if (got > 0) {
    JobPair pair;
    if (!ParseRecord(std::string_view(text, got), gateway_dir, &pair)) {
      return keep();
    }
    const Presence execute = FileIs(pair.execute_from);
    if (execute == Presence::kUnknown) return keep();
    if (execute == Presence::kGone) {
      const Presence data = FileIs(pair.data_from);
      if (data == Presence::kUnknown) return keep();
      if (data == Presence::kThere) {
        Announce(pair.data_from, pair.data_to);
        if (!MoveOne(pair.data_from, pair.data_to) && !PutBack(pair)) {
          return keep();
        }
      }
    }
  }
  DropRecord(record, gateway_dir, file);
  return true;
}

}  // namespace

PairOutcome MovePair(const JobPair& pair) {
  const FullName gateway_dir = DirPart(pair.execute_to);
  MakePath(gateway_dir);
  BeginCommit();
  const PairOutcome outcome = MoveWithRecord(pair, gateway_dir);
  EndCommit();
  return outcome;
}

bool RecoverPairMove(std::string_view gateway_dir) {
  FullName record;
  if (!RecordName(gateway_dir, &record)) return true;
  dos::File file;
  const int code = dos::OpenFile(record, kExclusiveMode, &file);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) return true;
  // Held by a run that is moving its pair, or not to be read now.
  if (code != 0) return false;
  BeginCommit();
  const bool settled = Settle(record, gateway_dir, &file);
  EndCommit();
  return settled;
}
