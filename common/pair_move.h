// A received job goes to the gateway as a pair of files, its execute file
// ("X_" + number) and its data file ("D_" + number), and the gateway must
// never hold one without the other. Both inbound passes hand their pairs
// over through MovePair; the run frame calls RecoverPairMove before any
// pass, so that a pair a run left half moved is finished, or undone, first.
//
// The pair's intent record, a small file in the gateway's inbound folder,
// names both moves. It is created new, written and flushed before the first
// rename and removed after the second; while it is there, the pair is under
// way or was cut short, and no other pair goes to that folder. The record
// stays open while its pair moves, so another run cannot take it for one
// cut short.
#pragma once

#include <string_view>

#include "common/text.h"

// The record's name in the gateway's inbound folder; no gateway job name
// ends like this.
inline constexpr std::string_view kPairRecordName = "PAIRMOVE.$$$";

struct JobPair {
  FullPath execute_from;
  FullPath execute_to;  // in the gateway's inbound folder
  FullPath data_from;
  FullPath data_to;  // in the same folder
};

enum class PairOutcome {
  kMoved,   // both files are in the gateway
  kStayed,  // both files are where they were
  kSplit,   // a file could go neither on nor back; the record stays
};

// Moves the execute file, then the data file, each announced by its status
// line, and never onto a file that is there: the number was free a moment
// ago, so a file under it now is someone else's. When the data file cannot
// follow, the execute file goes back ("back as" once it is back). The
// signals that would end the run wait while the pair moves.
PairOutcome MovePair(const JobPair& pair);

// Finishes the pair that a run cut short left in `gateway_dir` (moving its
// data file after the execute file), or else undoes it, with the status
// lines of the moves it makes. False while a pair there is still split or
// another run is moving one: no new pair may go there then.
bool RecoverPairMove(std::string_view gateway_dir);
