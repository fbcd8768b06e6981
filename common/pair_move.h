// A received job goes to the gateway as a pair of files, its execute file
// ("X_" + number) and its data file ("D_" + number), and the gateway must
// never hold one without the other. Both inbound passes hand their pairs
// over through this unit; the run frame calls RecoverPairMove before any
// pass, so that a pair a run left half moved is finished, or undone, first.
//
// The pair's intent record, a small file in the gateway's inbound folder,
// names both moves. It is created new, written and flushed before the first
// rename and removed after the second; while it is there, the pair is under
// way or was cut short, and no other pair goes to that folder. The record
// stays open while its pair moves, so another run cannot take it for one
// cut short. From the record to the last move the signals that would end
// the run wait (BeginCommit).
#pragma once

#include <string_view>

#include "common/text.h"
#include "platform/dos_files.h"

// The record's name in the gateway's inbound folder; no gateway job name
// ends like this.
inline constexpr std::string_view kPairRecordName = "PAIRMOVE.$$$";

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

enum class PairOutcome {
  kMoved,   // both files are in the gateway
  kStayed,  // both files are where they were
  kSplit,   // a file could go neither on nor back; the record stays
};

// Moves both files, each announced by its status line, and never onto a
// file that is there: the number was free a moment ago, so a file under it
// now is someone else's. When the second cannot follow, the first goes back
// ("back as" once it is back).
PairOutcome MovePair(const JobPair& pair);

// The same in two halves, for a pass that has to do something between the
// moves (tw2uupc closes the execute file it held open while the data file
// moved). BeginPairMove writes the record and makes the first move; false
// when nothing moved. FinishPairMove, due whenever BeginPairMove gave true,
// makes the second move or puts the first back.
struct PairMove {
  JobPair pair;
  FullName gateway_dir;
  FullName record;
  dos::File record_file;
};
bool BeginPairMove(const JobPair& pair, PairMove* move);
PairOutcome FinishPairMove(PairMove* move);

// Finishes the pair that a run cut short left in `gateway_dir` (making its
// second move), or else undoes it, with the status lines of the moves it
// makes. False while a pair there is still split or another run is moving
// one, or when someone else's file has the record's name: no new pair may
// go there then.
bool RecoverPairMove(std::string_view gateway_dir);
