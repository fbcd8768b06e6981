// File operations on every file matching a pattern, and directory tests.
// Moves are renames only, never copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/dos_files.h"

// Whether a read-only file is made deletable before it is deleted.
enum class ReadOnlyFiles { kClearFirst, kLeave };
// What a move does about a file already under the target name.
enum class ExistingTarget { kReplace, kKeep };

// Deletes every ordinary file matching `pattern`. Failures are ignored.
void DeleteMatching(ReadOnlyFiles read_only, std::string_view pattern);
// Renames the ordinary files matching `source` to `target` (a file, or a
// directory when the target ends in "\"). True when at least one file moved
// and no rename failed; otherwise `why`, where given, gets the DOS error
// that kept the files (2 when none matched, 3 for a path that does not fit).
bool MoveFiles(ExistingTarget existing, std::string_view source,
               std::string_view target, int* why = nullptr);
// A move as the run shows it: "Moving " + shown + " as " + target, then the
// move; one that fails is followed by a line that says so and why, and the
// run ends with the status of a failed move. A source that another program
// holds is no failure: ReportHeld's line follows, and `*held`, where given,
// is set.
bool MoveAnnounced(ExistingTarget existing, std::string_view shown,
                   std::string_view source, std::string_view target,
                   bool* held = nullptr);
// The line of a file that stays because another program holds it (a move
// gave 32): "PATH waits: another program holds it open", or where the
// host cannot see other programs' opens, "PATH waits: it changed less than
// N s ago", the first such line of a run saying why.
void ReportHeld(std::string_view shown,
                dos::HeldBy why = dos::LastHeldBy());
// A received execute file the reader could not have alone, which UUPC or
// FXUUCICO may be writing still, or which is read-only: its job waits,
// told and counted as held open.
void ReportExecuteFileHeld(std::string_view execute_path);
// True when no other program holds any of the files `sources`, so that a
// job of several files can go whole; else the first held one is reported.
bool NoneHeld(const std::vector<std::string_view>& sources);
// A move as a dry run shows it, making none: "Would move " + shown + " as "
// + target + " " + SizeAndAge of the source; where the move would fail, a
// line says why, and the run ends with the status of a failed move.
bool WouldMove(ExistingTarget existing, std::string_view shown,
               std::string_view source, std::string_view target);
// "(1234 bytes, 3 h old)": the age in whole seconds ("s") below a minute,
// minutes ("min") below an hour, hours ("h") below two days, else days
// ("d"); the size alone where the host tells no age.
std::string SizeAndAge(const dos::DirEntry& file);
// The line that follows a move announced and not made, and the run's
// status; `code` is why, a DOS error number.
void ReportFailedMove(std::string_view shown, int code);
// The line that says why no job can move from `from_dir` to `to_dir`, a
// rename's reach being one drive, one file system and one mount of it, and
// the run's status.
void ReportUnreachable(std::string_view from_dir, std::string_view to_dir);
// What a pass has learned of a rename's reach: the last two folders it
// asked about, whether one reaches the other, and whether it has said once
// that one did not.
struct ReachCheck {
  FullName from_dir;
  FullName to_dir;
  bool known = false;
  bool same = true;
  bool told = false;
};
// Whether a rename can take a job's files from `from_dir` to `to_dir`:
// true, too, where the host cannot tell. The host is asked again only for
// other folders than last time; the first "no" of `check` is told
// (ReportUnreachable), the others are not.
bool CanReach(ReachCheck& check, std::string_view from_dir,
              std::string_view to_dir);
// Whether a move could give a file the name `target`: no file has it, or
// `existing` says replace and what has it is an ordinary file that can be
// deleted (not read-only, hidden, system or a directory).
bool TargetIsClear(ExistingTarget existing, std::string_view target);
// Whether anything is under `path`: a file or folder there, or one whose
// presence cannot be learned, keeps the place.
bool PlaceTaken(std::string_view path);
// Whether two names or paths are one in DOS terms: the same letters, ASCII
// case aside.
bool SameName(std::string_view a, std::string_view b);
// Whether two files hold the same bytes; false when either cannot be read.
// A place that holds just what a move would put there is no other job's.
bool SameBytes(std::string_view a, std::string_view b);
// Whether `path` holds exactly `content`.
bool Holds(std::string_view path, std::string_view content);
// True when `dir` names an existing directory with no attribute but
// directory (or is an existing drive root).
bool DirExists(std::string_view dir);
// Creates every missing level of `dir`; true only when its last level was
// created by this call.
bool MakePath(std::string_view dir);
