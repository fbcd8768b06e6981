#include "common/path_helpers.h"

#include <cstdint>
#include <string>

#include "platform/byte_scan.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"

namespace {

// A path taken apart: the directory with its last "\" or ":", and the rest.
struct SplitPath {
  std::string_view dir;
  std::string_view rest;
};

SplitPath Split(std::string_view path) {
  const std::size_t last = LastSeparator(path);
  if (last == std::string_view::npos) return {{}, path};
  return {path.substr(0, last + 1), path.substr(last + 1)};
}

bool AllowedInFileName(unsigned char c) {
  if (c <= ' ' || c >= 127) return false;
  switch (c) {
    case '"': case '*': case '+': case ',': case '/':
    case '[': case '\\': case ']': case '|':
      return false;
    default:
      return !(c >= ':' && c <= '?');
  }
}

}  // namespace

FullName AddBackslash(std::string_view path) {
  FullName out(path);
  if (!out.Empty() && out[out.Size() - 1] != '\\') out += '\\';
  return out;
}

// Not find_last_of, which looks for each byte in its set through a library
// call: every job's paths are taken apart many times.
std::size_t LastSeparator(std::string_view path) {
  return dos::LastOfEither(path, '\\', ':');
}

// Both parts are taken from the path as a full path keeps it, cut in place
// rather than copied.
FullName DirPart(std::string_view path) {
  const std::string_view dir = Split(path.substr(0, FullPath::kCapacity)).dir;
  return dir.substr(0, kDirPartChars);
}

FileName NamePart(std::string_view path) {
  const std::string_view rest =
      Split(path.substr(0, FullPath::kCapacity)).rest;
  const std::size_t dot = rest.find('.');
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  FileName name(rest.substr(0, dot).substr(0, 8));
  name += ext.substr(0, 4);
  return name;
}

FileName DosFileName(std::string_view name) {
  const FileName cut(name);
  FileName kept;
  for (std::size_t i = 0; i < cut.Size(); ++i) {
    if (AllowedInFileName(cut[i]) && cut[i] != '.') {
      kept += static_cast<char>(cut[i]);
    }
  }
  if (kept.Size() <= 8) return kept;
  return Concat(kept.View().substr(0, 8), ".", kept.View().substr(8));
}

bool FileExists(PathSearch where, std::string_view name) {
  const FullPath wanted(name);
  dos::Search search;
  if (dos::FindFirst(wanted, 0, &search) == 0) return true;
  if (where == PathSearch::kNone) return false;

  // A candidate too long for a name text would be cut into a different
  // name, so it is never tried.
  auto found = [](std::string_view candidate) {
    if (candidate.size() > FullPath::kCapacity) return false;
    uint8_t attr = 0;
    return dos::GetAttributes(candidate, &attr) == 0 &&
           (attr & (dos::kDirectory | dos::kVolumeLabel)) == 0;
  };
  if (found(wanted)) return true;
  const std::string path = dos::GetEnv("PATH");
  std::string_view dirs = path;
  while (true) {
    const std::size_t semi = dirs.find(';');
    const std::string_view dir = dirs.substr(0, semi);
    if (!dir.empty()) {
      const bool joined = dir.back() == '\\' || dir.back() == ':';
      if (found(Concat(dir, joined ? "" : "\\", wanted))) return true;
    }
    if (semi == std::string_view::npos) return false;
    dirs.remove_prefix(semi + 1);
  }
}
