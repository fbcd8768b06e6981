#include "common/file_ops.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "common/dry_plan.h"
#include "common/job_listing.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/run_tally.h"
#include "common/status_screen.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_pattern.h"
#include "platform/layer_settings.h"

namespace {

// A path that DirPart or a name text would cut could name a different file
// or folder, so such a path is refused rather than handed on cut.
bool FitsWhole(std::string_view path) {
  if (path.size() > FullName::kCapacity) return false;
  const std::size_t last = LastSeparator(path);
  return last == std::string_view::npos || last + 1 <= kDirPartChars;
}


// Whether `dir` leads straight to the names in it: the separator of its
// last level, a bare drive, or nothing.
bool EndsAtFolder(std::string_view dir) {
  return dir.empty() || dir.back() == '\\' ||
         (dir.size() == 2 && dir[1] == ':');
}

// Whether a search for `dir` + `name` looks at that one name: a valid 8.3
// name is its own case variants; any other is matched by its template,
// which others may fit.
bool NamesOneFile(std::string_view dir, std::string_view name) {
  return dos::IsShortName(name) && EndsAtFolder(dir);
}

// A folder and a name in it as one full name, with no string between.
FullName Joined(std::string_view dir, std::string_view name) {
  FullName full(dir);
  full += name;
  return full;
}

int SearchOrdinaryFiles(std::string_view pattern) {
  dos::Search search;
  return dos::FindFirst(pattern, 0, &search);
}

}  // namespace

// Letter by letter, as UpperText folds them, eight at a time: the names
// compared here are full names, well within what UpperText keeps, and
// every move compares two.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t at = 0;
  for (; at + sizeof(uint64_t) <= a.size(); at += sizeof(uint64_t)) {
    uint64_t word_a;
    uint64_t word_b;
    std::memcpy(&word_a, a.data() + at, sizeof word_a);
    std::memcpy(&word_b, b.data() + at, sizeof word_b);
    if (UpperWord(word_a) != UpperWord(word_b)) return false;
  }
  for (; at < a.size(); ++at) {
    if (UpperChar(static_cast<unsigned char>(a[at])) !=
        UpperChar(static_cast<unsigned char>(b[at]))) {
      return false;
    }
  }
  return true;
}

void DeleteMatching(ReadOnlyFiles read_only, std::string_view pattern) {
  if (!FitsWhole(pattern)) return;
  const FullName dir = DirPart(pattern);
  const FileName name = NamePart(pattern);
  const dos::OneLookAtChanges look;
  // Only read-only keeps a file from being deleted.
  const auto erase = [read_only](const FullName& full, uint8_t attr) {
    if (read_only == ReadOnlyFiles::kClearFirst &&
        (attr & dos::kReadOnly) != 0) {
      dos::SetAttributes(full, dos::kArchive);
    }
    dos::EraseFile(full);
  };
  if (NamesOneFile(dir, name)) {
    // What a search for ordinary files would find under that one name.
    const FullName full = Joined(dir, name);
    uint8_t attr = 0;
    if (dos::GetAttributes(full, &attr) == 0 &&
        (attr & (dos::kHidden | dos::kSystem | dos::kDirectory |
                 dos::kVolumeLabel)) == 0) {
      erase(full, attr);
    }
    return;
  }
  dos::Search search;
  for (int code = dos::FindFirst(Joined(dir, name), 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    erase(Joined(dir, search.found.name), search.found.attr);
  }
}

bool MoveFiles(ExistingTarget existing, std::string_view source,
               std::string_view target, int* why) {
  int unused = 0;
  int& failure = why != nullptr ? *why : unused;
  failure = dos::kFileNotFound;
  const FullPath source_text(source);
  const FullPath target_text(target);
  if (SameName(source_text, target_text)) return false;
  if (!FitsWhole(source) || !FitsWhole(target)) {
    failure = dos::kPathNotFound;
    return false;
  }

  const FullName target_dir = DirPart(target_text);
  const FullName source_dir = DirPart(source_text);
  const FileName target_name = NamePart(target_text);
  const FileName source_name = NamePart(source_text);
  const FullName target_file = Joined(target_dir, target_name);

  const dos::OneLookAtChanges look;
  const FullName source_file = Joined(source_dir, source_name);
  if (NamesOneFile(source_dir, source_name) &&
      (target_name.Empty() ? EndsAtFolder(target_dir)
                           : NamesOneFile(target_dir, target_name))) {
    // Taking the target's place would remove this very file.
    if (!target_name.Empty() && SameName(source_file, target_file)) {
      return false;
    }
    const bool replace = existing == ExistingTarget::kReplace;
    const std::string_view to =
        target_name.Empty() ? target_dir.View() : target_file.View();
    int moved = dos::MoveOneFile(source_file, to, replace);
    // A missing target folder is made on the first move that needs it,
    // but for a name kept from being replaced: that one's folder is
    // looked for first, as a search for the name.
    if (moved == dos::kPathNotFound && (target_name.Empty() || replace)) {
      MakePath(target_dir);
      moved = dos::MoveOneFile(source_file, to, replace);
    }
    if (moved != 0) failure = moved;
    return moved == 0;
  }

  bool moved = false;
  dos::Search search;
  for (int code = dos::FindFirst(source_file, 0, &search); code == 0;
       code = dos::FindNext(&search)) {
    const FullName from = Joined(source_dir, search.found.name);
    if (!target_name.Empty()) {
      // Taking the target's place would remove this very file.
      if (SameName(from, target_file)) continue;
      // Only 18 says the target directory exists without such a file.
      if (existing == ExistingTarget::kKeep) {
        if (const int found = SearchOrdinaryFiles(target_file);
            found != dos::kNoMoreFiles) {
          failure = found == 0 ? dos::kAccessDenied : found;
          continue;
        }
      }
    }
    const FullName to = target_name.Empty()
                            ? Joined(target_dir, search.found.name)
                            : target_file;
    // A replace is one step: another run's file under the name is never
    // gone before this one is there.
    const bool replace =
        existing == ExistingTarget::kReplace && !target_name.Empty();
    auto move = [&] {
      return replace ? dos::ReplaceFile(from, to) : dos::RenameFile(from, to);
    };
    int renamed = move();
    // A missing target folder is made on the first move that needs it.
    if (renamed == dos::kPathNotFound) {
      MakePath(target_dir);
      renamed = move();
    }
    if (renamed != 0) {
      failure = renamed;
      return false;
    }
    moved = true;
    // A further match would land on the same name and replace this one.
    if (!target_name.Empty()) break;
  }
  return moved;
}

std::string SizeAndAge(const dos::DirEntry& file) {
  std::string text = "(" + std::to_string(file.size) + " bytes";
  if (file.age_seconds < 0) return text + ")";
  constexpr int64_t kMinute = 60;
  constexpr int64_t kHour = 60 * kMinute;
  constexpr int64_t kDay = 24 * kHour;
  const int64_t age = file.age_seconds;
  if (age < kMinute) {
    text += ", " + std::to_string(age) + " s old";
  } else if (age < kHour) {
    text += ", " + std::to_string(age / kMinute) + " min old";
  } else if (age < 2 * kDay) {
    text += ", " + std::to_string(age / kHour) + " h old";
  } else {
    text += ", " + std::to_string(age / kDay) + " d old";
  }
  return text + ")";
}

bool WouldMove(ExistingTarget existing, std::string_view shown,
               std::string_view source, std::string_view target) {
  const dos::OneLookAtChanges look;
  dos::Search found;
  int code = FitsWhole(source) ? dos::FindFirst(source, 0, &found)
                               : dos::kPathNotFound;
  // An earlier job of the run would have moved it away.
  if (code == 0 && PlannedAway(source)) code = dos::kNoMoreFiles;
  if (code == dos::kNoMoreFiles) code = dos::kFileNotFound;
  if (code == 0) ListFile(source, target, &found.found);
  const bool taken =
      code == 0 && (!TargetIsClear(existing, target) ||
                    (existing == ExistingTarget::kKeep && PlannedInto(target)));
  uint8_t attr = 0;
  const bool read_only = taken && dos::GetAttributes(target, &attr) == 0 &&
                         (attr & dos::kReadOnly) != 0;
  if (taken) code = dos::kAccessDenied;
  if (code != 0) {
    StatusLine(Concat("Moving ", shown, " as ", target, " would fail: ",
                      read_only ? std::string_view("the target is read-only")
                      : taken   ? std::string_view("the target is taken")
                                : dos::ErrorMeaning(code),
                      " (error ", std::to_string(code), "); it stays"),
               LineKind::kFailure);
    NoteRunFailure(kRunMoveFailed);
    return false;
  }
  StatusLine(Concat("Would move ", shown, " as ", target, " ",
                    SizeAndAge(found.found)),
             LineKind::kRoutine);
  PlanMove(source, target);
  return true;
}

bool MoveAnnounced(ExistingTarget existing, std::string_view shown,
                   std::string_view source, std::string_view target,
                   bool* held) {
  if (DryRun()) return WouldMove(existing, shown, source, target);
  // Made in the same string each time: every file of every job is
  // announced here.
  thread_local std::string line;
  line.assign("Moving ").append(shown).append(" as ").append(target);
  StatusLine(line, LineKind::kRoutine);
  int why = 0;
  if (MoveFiles(existing, source, target, &why)) return true;
  if (why == dos::kSharingViolation) {
    ReportHeld(shown);
    if (held != nullptr) *held = true;
    return false;
  }
  ReportFailedMove(shown, why);
  return false;
}

void ReportHeld(std::string_view shown, dos::HeldBy why) {
  if (why == dos::HeldBy::kOpen) {
    StatusLine(Concat(shown, " waits: another program holds it open"),
               LineKind::kWait);
    return;
  }
  static bool told = false;
  const std::string line =
      Concat(shown, " waits: it changed less than ",
             std::to_string(dos::SettleSetting()), " s ago");
  StatusLine(told ? line
                  : Concat(line, " (no lease can be had there, so a recent "
                                 "change is taken as a writer still at work)"),
             LineKind::kWait);
  told = true;
}

void ReportExecuteFileHeld(std::string_view execute_path) {
  StatusLine(Concat(execute_path,
                    " waits: it cannot be had alone; another program may "
                    "hold it open"),
             LineKind::kWait);
  ListFile(execute_path, "");
  CountWaiting(WaitReason::kHeldOpen);
}

bool NoneHeld(const std::vector<std::string_view>& sources) {
  for (const std::string_view source : sources) {
    if (dos::HeldElsewhere(source) == dos::kSharingViolation) {
      ReportHeld(source);
      return false;
    }
  }
  return true;
}

void ReportFailedMove(std::string_view shown, int code) {
  StatusLine(Concat("Moving ", shown, " failed: ", dos::ErrorMeaning(code),
                    " (error ", std::to_string(code), "); it stays"),
             LineKind::kFailure);
  NoteRunFailure(kRunMoveFailed);
}

void ReportUnreachable(std::string_view from_dir, std::string_view to_dir) {
  // Where both are one file system, the two mounts are someone's choice,
  // mostly a sandbox's writable paths bound each on its own.
  if (dos::OneFileSystemTwoMounts(from_dir, to_dir)) {
    StatusLine(Concat("Jobs stay in ", from_dir, ": ", to_dir,
                      " is on another mount of the same file system, which "
                      "no rename crosses; a sandbox's ReadWritePaths must "
                      "name one folder that holds both"),
               LineKind::kWait);
  } else {
    StatusLine(Concat("Jobs stay in ", from_dir, ": ", to_dir,
                      " is on another drive or file system"),
               LineKind::kWait);
  }
  NoteRunFailure(kRunNotSameFileSystem);
}

bool CanReach(ReachCheck& check, std::string_view from_dir,
              std::string_view to_dir) {
  if (!check.known || check.from_dir.View() != from_dir ||
      check.to_dir.View() != to_dir) {
    bool same = true;
    if (dos::SameFileSystem(from_dir, to_dir, &same) != 0) return true;
    check.from_dir = from_dir;
    check.to_dir = to_dir;
    check.known = true;
    check.same = same;
  }
  if (!check.same && !check.told) {
    check.told = true;
    ReportUnreachable(from_dir, to_dir);
  }
  return check.same;
}

bool TargetIsClear(ExistingTarget existing, std::string_view target) {
  if (!FitsWhole(target)) return false;
  uint8_t attr = 0;
  const int code = dos::GetAttributes(target, &attr);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) return true;
  return code == 0 && existing == ExistingTarget::kReplace &&
         (attr & (dos::kReadOnly | dos::kHidden | dos::kSystem |
                  dos::kDirectory | dos::kVolumeLabel)) == 0;
}

bool PlaceTaken(std::string_view path) {
  uint8_t attr = 0;
  const int code = dos::GetAttributes(path, &attr);
  return code != dos::kFileNotFound && code != dos::kPathNotFound;
}

bool SameBytes(std::string_view a, std::string_view b) {
  dos::File file_a;
  dos::File file_b;
  if (dos::OpenFile(a, dos::kOpenRead, &file_a) != 0) return false;
  if (dos::OpenFile(b, dos::kOpenRead, &file_b) != 0) {
    dos::CloseFile(&file_a);
    return false;
  }
  constexpr std::size_t kPiece = 32768;
  std::string piece_a(kPiece, '\0');
  std::string piece_b(kPiece, '\0');
  bool same = true;
  while (same) {
    std::size_t got_a = 0;
    std::size_t got_b = 0;
    same = dos::ReadFile(&file_a, piece_a.data(), kPiece, &got_a) == 0 &&
           dos::ReadFile(&file_b, piece_b.data(), kPiece, &got_b) == 0 &&
           got_a == got_b &&
           std::string_view(piece_a).substr(0, got_a) ==
               std::string_view(piece_b).substr(0, got_b);
    if (got_a == 0) break;
  }
  dos::CloseFile(&file_a);
  dos::CloseFile(&file_b);
  return same;
}

bool Holds(std::string_view path, std::string_view content) {
  dos::File file;
  if (dos::OpenFile(path, dos::kOpenRead, &file) != 0) return false;
  std::string held(content.size() + 1, '\0');
  std::size_t got = 0;
  const int code = dos::ReadFile(&file, held.data(), held.size(), &got);
  dos::CloseFile(&file);
  return code == 0 && std::string_view(held).substr(0, got) == content;
}

bool DirExists(std::string_view dir) {
  if (dir.size() > FullName::kCapacity) return false;
  std::string_view path = dir;
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  dos::Search search;
  if (path.size() < 3) {
    // A drive root has no entry of its own: its search finds nothing.
    return dos::FindFirst(Concat(path, "\\"), dos::kDirectory, &search) ==
           dos::kNoMoreFiles;
  }
  return dos::FindFirst(path, dos::kDirectory, &search) == 0 &&
         search.found.attr == dos::kDirectory;
}

bool MakePath(std::string_view dir) {
  if (dir.size() > FullName::kCapacity) return false;
  std::string_view rest = dir;
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  // Where the folder above is there, the last level alone says it all.
  const int whole = dos::MakeDirectory(rest);
  if (whole != dos::kPathNotFound) return whole == 0;
  FullPath prefix;
  bool made = false;
  while (true) {
    const std::size_t slash = rest.find('\\');
    const bool last = slash == std::string_view::npos;
    prefix += rest.substr(0, slash);
    if (!prefix.Empty() && dos::MakeDirectory(prefix) == 0 && last) {
      made = true;
    }
    if (last) return made;
    rest.remove_prefix(slash + 1);
    prefix += '\\';
  }
}
