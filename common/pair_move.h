// A received job goes to the gateway as a pair of files, its execute file
// ("X_" + number) and its data file ("D_" + number), and the gateway must
// never hold one without the other. Both inbound passes plan their pairs and
// hand them over here in batches; the run frame calls RecoverPairMove before
// any pass, so that a batch a run left half moved is finished, or undone,
// first.
//
// One intent record, a small file in the gateway's inbound folder, names
// every move of a batch. Anyone who can write that folder can leave a file
// under the record's name, so a record is trusted for what it names, never
// for its checksum (which only tells a torn write): each move it names has
// to be one of the job such a record can describe, from the folders the
// run's inbound pass takes jobs from into the gateway's folder. It is created new, written and flushed before the
// first rename and removed once the folder is flushed after the last, so the
// flushes that make the moves outlast a crash are paid once for many pairs.
// Where the file system puts changes on the disk in the order they were
// made (ext4's journal), the record's bytes are only sent ahead of the
// moves and the folder is flushed once, when the pass has moved its last
// batch: a crash then keeps the record with any of its moves.
// While it is there a batch is under way or was cut short, and no other
// batch goes to that folder; it stays open while its batch moves, so another
// run cannot take it for one cut short. The signals that would end the run
// wait while a batch moves (BeginCommit), which then takes no further pair
// and drops its record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

// The record's name in the gateway's inbound folder; no gateway job name
// ends like this.
inline constexpr std::string_view kPairRecordName = "PAIRMOVE.$$$";

// The most pairs one record names.
inline constexpr std::size_t kPairBatchSize = 128;

// One file's move, announced as "Moving " + shown + " as " + to.
struct PairStep {
  FullPath from;
  FullPath to;     // in the gateway's inbound folder
  FullPath shown;  // the source as the status line names it; empty: `from`
};

// The two moves in the order they are made: tw2fx moves the execute file
// first, tw2uupc the data file.
struct JobPair {
  PairStep first;
  PairStep second;
};

// A pair as a pass plans it: each target is the gateway's folder and the
// prefix ("X_" or "D_") that the job number follows.
struct PlannedPair {
  JobPair pair;
  // Held open, denying all, while the first file moves (tw2uupc's execute
  // file); empty: none.
  FullPath held;
};

// Where the source of a pair's step may lie: a plain 8.3 file name right
// in `dir` or, with `below`, in `dir` or any folder under it, every level a
// plain 8.3 name and none a device's.
struct StepSource {
  FullName dir;
  bool below = false;
};

// The folders a run's inbound pass takes each step's file from: the only
// ones a record may name as sources, and the only places a file goes back
// to.
struct PairSources {
  StepSource first;
  StepSource second;
};

// Whether `path` is a file the step may take.
bool IsPairSource(const StepSource& source, std::string_view path);

struct PairBatch {
  FullName gateway_dir;
  PairSources source_folders;
  // A dry run moves nothing, so the folder's next number stays; the next
  // batch's pairs are numbered on from here.
  FileName dry_next;
  std::vector<PlannedPair> planned;
  // The planned pairs' sources, found by a hash of their names in upper
  // case: each slot 0, or 1 + 2 * the pair's place + 0 for its first file,
  // 1 for its second, with that name's hash beside it. Twice the room a
  // full batch needs, and no text of its own: every job's pair is looked
  // for here.
  std::array<uint16_t, 4 * kPairBatchSize> sources{};
  std::array<uint32_t, 4 * kPairBatchSize> source_hashes{};
  // A record was erased with the folder not yet flushed after its moves,
  // which its file system's order allows (dos::KeepsOrder): the folder is
  // flushed once the last batch has moved.
  bool unflushed = false;
};

// Plans a pair, moving a full batch first. False, and nothing planned, when
// the pair shares a file with one already planned: its files were found
// before that one moved, so it is planned again once the batch has moved.
bool AddPair(PairBatch* batch, const PlannedPair& pair);

// What a plan gives for a job whose files make no pair: it stays, counted
// as waiting, and the run says why ("PATH waits: " + why).
bool MakesNoPair(std::string_view execute_path, std::string_view why);

// Numbers the planned pairs and moves them, each file announced by its
// status line and never onto a file that is there. A pair takes the number
// that is next as it moves: when another program has taken that one
// meanwhile, the pairs still to go are numbered afresh. When the second
// file cannot follow, the first goes back ("back as" once it is back); a
// pair that can go neither on nor back keeps the record, and no later pair
// goes. The batch is empty afterwards; what did not move stays for the next
// run.
void MoveBatch(PairBatch* batch);

// Hands over, in batches to `gateway_dir`, the pairs that `plan` makes of
// the files `pattern` finds, whose sources lie in `sources`. `plan` adds a file's pair with AddPair and
// gives what that gave (true for a file that makes no pair); a pair that
// shares a file with one planned is planned again once the batch has moved.
void HandOverPairs(
    std::string_view pattern, std::string_view gateway_dir,
    const PairSources& sources,
    const std::function<bool(std::string_view name, PairBatch& batch)>& plan);

// What is under the record's name in a gateway folder.
enum class RecordState {
  kClear,    // nothing, or a record now settled and gone
  kWaiting,  // a pair there is still split, or another run moves a batch
  // No record of ours (a folder, a text that names a move no job of this
  // run's makes): it stays where it is
  kForeign,
};

// Finishes each pair that a run cut short left in `gateway_dir` (making its
// second move), or else undoes it, with the status lines of the moves it
// makes. No new pair may go there unless it gives kClear.
RecordState RecoverPairMove(std::string_view gateway_dir,
                            const PairSources& sources);

// What RecoverPairMove would find, for a dry run: the record is only read.
RecordState LookAtPairRecord(std::string_view gateway_dir,
                             const PairSources& sources);

// Says, once a run, that what lies under the record's name in
// `gateway_dir` is no record of ours, and makes that the run's status.
void TellForeignRecord(std::string_view gateway_dir);

// What a record's text is, read from a file under the record's name.
enum class RecordKind {
  kWhole,     // a record of ours, written in full
  kCutShort,  // one of ours whose writing was cut short: nothing moved yet
  kForeign,   // none of ours
};
RecordKind KindOfRecord(std::string_view text, std::string_view gateway_dir,
                        const PairSources& sources);
