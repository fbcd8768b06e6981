#include "platform/dos_paths.h"

#include <mutex>
#include <unordered_set>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/host_fs.h"

namespace dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

HostDir::HostDir(const std::string& path) {
  // For the whole process, whichever thread made a value: a search's
  // folder may be carried on in another.
  static std::mutex lock;
  static auto* const held = new std::unordered_set<std::string>;
  if (path.empty()) return;
  const std::lock_guard<std::mutex> locked(lock);
  path_ = &*held->insert(path).first;
}

const std::string& HostDir::None() {
  static const std::string none;
  return none;
}

DosPathParts SplitDosPath(std::string_view dos_path) {
  DosPathParts parts;
  parts.names_drive = dos_path.size() >= 2 && dos_path[1] == ':';
  if (parts.names_drive) {
    parts.drive = UpperLetter(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  parts.absolute = !dos_path.empty() && IsSeparator(dos_path[0]);
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < dos_path.size() && !IsSeparator(dos_path[end])) ++end;
    if (end == dos_path.size()) {
      parts.last = dos_path.substr(start);
      return parts;
    }
    parts.folders.push_back(dos_path.substr(start, end - start));
    start = end + 1;
  }
}

char StartingDrive(const DosPathParts& parts,
                   std::vector<std::string>* levels) {
  levels->clear();
  // A full path with its drive does not depend on where we are.
  if (parts.names_drive && parts.absolute) return parts.drive;
  std::vector<std::string> cwd_levels;
  const char current = DriveOfCurrentDir(&cwd_levels);
  const char drive = parts.names_drive ? parts.drive : current;
  if (!parts.absolute && drive == current) *levels = std::move(cwd_levels);
  return drive;
}

int WalkDosPath(const std::string& root, std::vector<std::string> levels,
                const DosPathParts& parts, bool allow_missing,
                FolderLevels* folders, DosLocation* where, bool* missing) {
  std::string dir = HostOfLevels(root, levels);
  *missing = false;
  for (std::string_view part : parts.folders) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!levels.empty()) levels.pop_back();
      dir = HostOfLevels(root, levels);
      continue;
    }
    std::string host_name;
    int looked = kFileNotFound;
    if (!*missing && !HasWildcards(part)) {
      looked = folders->LookUpFolder(dir, part, &host_name);
    }
    if (looked != kOk) {
      // A level that could not be looked at is not known to be missing.
      if (looked != kFileNotFound) return looked;
      if (!allow_missing) return kPathNotFound;
      *missing = true;
      host_name = std::string(part);
    }
    levels.push_back(host_name);
    dir = JoinHost(dir, host_name);
  }
  std::string last(parts.last);
  if (last == "." || last == "..") {
    if (last == ".." && !levels.empty()) levels.pop_back();
    if (levels.empty()) {
      last.clear();
    } else {
      last = levels.back();
      levels.pop_back();
    }
    dir = HostOfLevels(root, levels);
  }
  where->dir = dir;
  where->name = std::move(last);
  return kOk;
}

char DeepestDrive(const std::string& path, LevelsBelowRoot levels_below,
                  std::vector<std::string>* levels) {
  if (path.empty()) return 0;
  char best = 0;
  std::size_t best_length = 0;
  std::string root;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::vector<std::string> below;
    if (!DriveRoot(letter, &root) || !levels_below(root, path, &below)) {
      continue;
    }
    if (best == 0 || root.size() > best_length) {
      best = letter;
      best_length = root.size();
      *levels = std::move(below);
    }
  }
  return best;
}

std::string HostOfLevels(const std::string& root,
                         const std::vector<std::string>& levels) {
  std::string out = root;
  for (const std::string& level : levels) out = JoinHost(out, level);
  return out;
}

std::string DosPathOfLevels(char drive,
                            const std::vector<std::string>& levels) {
  if (drive == 0) return {};
  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) out += '\\';
    out += levels[i];
  }
  return out;
}

char DriveLetterOf(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    return UpperLetter(dos_path[0]);
  }
  std::vector<std::string> levels;
  return DriveOfCurrentDir(&levels);
}

int SameDrive(std::string_view from, std::string_view to) {
  const char target_drive = DriveLetterOf(to);
  if (target_drive == DriveLetterOf(from)) return kOk;
  std::string root;
  return target_drive != 0 && DriveRoot(target_drive, &root) ? kNotSameDevice
                                                             : kInvalidDrive;
}

int FolderOf(std::string_view name, std::string* host) {
  DosLocation where;
  if (int rc = Locate(name, &where); rc != kOk) return rc;
  if (where.name.empty()) {
    *host = where.dir;
    return kOk;
  }
  std::string host_name;
  bool folder = false;
  if (int rc = LookUpName(where.dir, where.name, false, &host_name, &folder);
      rc != kOk) {
    return rc == kFileNotFound ? kPathNotFound : rc;
  }
  if (!folder) return kPathNotFound;
  *host = JoinHost(where.dir, host_name);
  return kOk;
}

bool NamesEmsDevice(std::string_view name) {
  // A plain loop: find_last_of looks for each byte in its set through a
  // library call, and every file opened is asked.
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] != '\\' && name[start - 1] != '/' &&
         name[start - 1] != ':') {
    --start;
  }
  const std::string_view level = name.substr(start);
  constexpr std::string_view kDevice = "EMMXXXX0";
  return level.size() == kDevice.size() && UpperName(level) == kDevice;
}

}  // namespace dos
