// The floor the converters are measured against: each pass done with bare
// host calls on the benchmark's trees (scale_trees.h), one listing per
// folder, the same renames, the same small reads and writes and the same
// status lines, and nothing of the DOS view. A pass cannot cost less than
// this on the same disk.
#pragma once

#include <cstddef>
#include <string>

// What a floor makes sure of before new command files take their names, or
// (tw2fx TOSS) around a pair's moves.
enum class Flush {
  kNone,
  kBatch,       // as tw2fx SCAN: the command files of a batch written, one
                // syncfs, their renames, one fsync of their folder, and then
                // the gateway's files deleted
  kPairRecord,  // a record of each batch of pairs, flushed with its folder
                // before the moves, and the folder flushed after them; where
                // the journal keeps the order (ext4's), the record's
                // write-back awaited before the moves and the folder flushed
                // once, at the end: as tw2fx does
  kBatchFiles,  // as kBatch, but instead of the syncfs the write-back of
                // each command file started as it is written, and that of
                // the batch's command files and of the data and execute
                // files moved since the last batch started together
                // (sync_file_range), then an fdatasync of each, or where
                // the journal keeps the order the write-back only awaited
                // and both folders flushed once, at the end: as tw2fx does
  kEachFile,    // as kBatchFiles, with an fdatasync of each file and the
                // folder flushed after each batch on every file system
};

struct FloorRun {
  std::string root;     // host folder of the tree, drive C:
  std::string bin_dir;  // host folder of COMMAND.COM and UUPC_SYS.EXE
  Flush flush = Flush::kNone;
};

// Whether the folder's file system is ext4 with its journal inside, where
// the journal's commits keep data whose write-back has ended ahead of any
// later rename, so that kBatchFiles only awaits the write-back there, as
// dos::CommitFiles does.
bool JournalKeepsOrder(const std::string& folder);

// Each runs in GATE of the tree, with the converter's environment, and is
// false on a host failure that stops it (an unreadable folder).
bool FloorFxToss(const FloorRun& run);
bool FloorFxScan(const FloorRun& run);
// tw2uupc's floor: the helper run through COMMAND.COM for every lookup, as
// tw2uupc runs it, its answer file read and removed, and the move.
bool FloorUupcToss(const FloorRun& run);
bool FloorUupcScan(const FloorRun& run);

// Two bare process starts (/bin/true) per lookup, `lookups` times: what
// starting COMMAND.COM and UUPC_SYS.EXE costs before either does anything.
bool SpawnPairs(long lookups);
