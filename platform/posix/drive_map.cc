#include "platform/posix/drive_map.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/byte_scan.h"
#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

// What a failed look at an entry means: not there (2), or an error.
int EntryError(int host_errno) {
  return host_errno == ENOENT || host_errno == ENOTDIR
             ? kFileNotFound
             : ErrorFromErrno(host_errno, kDiskReadError);
}

// A path is taken apart byte by byte from its end: a table answers each.
constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> table{};
  table['\\'] = true;
  table['/'] = true;
  return table;
}();

bool IsSeparator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// Where the last level of `path` begins: past its last separator, 0 when
// it has none.
std::size_t LastLevelStart(std::string_view path) {
  const std::size_t last = LastOfEither(path, '\\', '/');
  return last == std::string_view::npos ? 0 : last + 1;
}

std::string CurrentHostDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

// Folds "." and ".." and doubled slashes out of an absolute host path.
std::string Normalize(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr),
                                              &free);
  return real ? std::string(real.get()) : std::string();
}

std::string Absolute(std::string_view path) {
  std::string absolute(path);
  if (absolute.empty() || absolute[0] != '/') {
    absolute = CurrentHostDir() + "/" + absolute;
  }
  return Normalize(absolute);
}

// An absolute, symlink-free form of a folder where it exists, so that drive
// roots and the host's current directory compare as equals. A path that
// names no folder keeps its last name, even when that is a link.
// `resolved_folder` tells whether the path was an existing folder.
std::string Canonical(std::string_view path, bool* resolved_folder = nullptr) {
  const std::string absolute = Absolute(path);
  struct stat st;
  if (stat(absolute.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const std::string real = RealPath(absolute);
    if (resolved_folder != nullptr) *resolved_folder = !real.empty();
    return real.empty() ? absolute : real;
  }
  if (resolved_folder != nullptr) *resolved_folder = false;
  const std::size_t slash = absolute.rfind('/');
  const std::string parent =
      RealPath(slash == 0 ? "/" : absolute.substr(0, slash));
  if (parent.empty()) return absolute;
  return JoinHost(parent, std::string_view(absolute).substr(slash + 1));
}

// Drive roots are resolved once per value: every path names its drive's
// root, and following its links anew costs a system call per level. A
// folder not there yet is resolved again next time. Per thread, so that no
// lock is needed.
// `lasting` tells whether the root was resolved for good.
std::string CanonicalRoot(std::string_view value, bool* lasting) {
  static thread_local std::map<std::string, std::string> roots;
  std::string absolute = Absolute(value);
  *lasting = true;
  if (const auto it = roots.find(absolute); it != roots.end()) {
    return it->second;
  }
  bool resolved_folder = false;
  std::string root = Canonical(absolute, &resolved_folder);
  if (resolved_folder) roots.emplace(std::move(absolute), root);
  *lasting = resolved_folder;
  return root;
}

// Splits `path` below `root` into its levels; false when outside.
bool LevelsBelow(const std::string& root, const std::string& path,
                 std::vector<std::string>* levels) {
  std::string_view rest;
  if (root == "/") {
    rest = path;
  } else {
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() > root.size() && path[root.size()] != '/') return false;
    rest = std::string_view(path).substr(root.size());
  }
  levels->clear();
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) levels->emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// DriveOfHost for a path already in canonical form, such as getcwd() gives.
char DriveOfCanonical(const std::string& path,
                      std::vector<std::string>* levels) {
  return DeepestDrive(path, LevelsBelow, levels);
}

// A few entries of one kind, each new one taking the place of the oldest.
template <typename Entry, std::size_t kSize>
struct InTurn {
  std::array<Entry, kSize> entries;
  std::size_t next = 0;
  Entry& Take() {
    Entry& entry = entries[next];
    next = (next + 1) % kSize;
    return entry;
  }
  // The entry taken `back` turns ago, 1 for the latest.
  const Entry& Back(std::size_t back) const {
    return entries[(next + kSize - back) % kSize];
  }
};

// The last entries looked at within a look at changes, while their names
// stay as they were: a job's files are looked for, then opened or moved,
// and a file found by a search is erased. A step uses a handful of files.
// A name a kept folder did not hold is remembered too: a move's target is
// searched for, then looked for again before the move. Per thread, so that
// no lock is needed.
struct LastLook {
  uint64_t generation = 0;
  std::string dir;
  std::string name;
  // The last bytes of the name as it is and upper-cased: a spool's
  // names differ in their last bytes, and a number compares at once.
  uint64_t tail = 0;
  uint64_t folded_tail = 0;
  bool found = true;
  struct stat st = {};
  void SetName(std::string_view look_name);
};

// The last eight bytes of `name` as one number; of a shorter one, all its
// bytes (of four to seven, its first four and its last four).
uint64_t TailOf(std::string_view name) {
  const std::size_t size = name.size();
  uint64_t tail = 0;
  if (size >= sizeof tail) {
    std::memcpy(&tail, name.data() + size - sizeof tail, sizeof tail);
    return tail;
  }
  if (size >= sizeof(uint32_t)) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, name.data(), sizeof first);
    std::memcpy(&last, name.data() + size - sizeof last, sizeof last);
    return uint64_t{first} << 32 | last;
  }
  for (const char c : name) tail = tail << 8 | static_cast<unsigned char>(c);
  return tail;
}

// A tail with each of its bytes upper-cased, all eight at once.
uint64_t FoldedTail(uint64_t tail) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const uint64_t low7 = tail & ~kHigh;
  const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
  const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint64_t small = from_a & ~past_z & ~tail & kHigh;
  return tail - (small >> 2);
}

void LastLook::SetName(std::string_view look_name) {
  name = look_name;
  tail = TailOf(look_name);
  folded_tail = FoldedTail(tail);
}
constexpr std::size_t kLastLooks = 8;
using LastLooks = InTurn<LastLook, kLastLooks>;

LastLooks& TheLastLooks() {
  static thread_local LastLooks last;
  return last;
}

// Whether `name` of `dir` was looked at within the present look: `*rc`
// says how it was found.
bool Recalled(const std::string& dir, std::string_view name,
              std::string* host_name, struct stat* st, int* rc) {
  const uint64_t generation = LookGeneration();
  if (generation == 0) return false;
  const LastLooks& looks = TheLastLooks();
  const uint64_t tail = TailOf(name);
  // The latest look counts.
  for (std::size_t back = 1; back <= kLastLooks; ++back) {
    const LastLook& last = looks.Back(back);
    // A name of up to eight bytes is all in its tail.
    if (last.generation == generation && last.tail == tail &&
        last.name.size() == name.size() &&
        (name.size() <= sizeof tail || last.name == name) && last.dir == dir) {
      if (!last.found) {
        *rc = kFileNotFound;
        return true;
      }
      *host_name = last.name;
      *st = last.st;
      *rc = kOk;
      return true;
    }
  }
  return false;
}

LastLook* NextLook(uint64_t generation) {
  LastLook& last = TheLastLooks().Take();
  last.generation = generation;
  return &last;
}

// A new look at `name` of `dir` to remember; none outside a look at
// changes.
LastLook* NewLook(const std::string& dir, std::string_view name) {
  const uint64_t generation = LookGeneration();
  if (generation == 0) return nullptr;
  LastLook& last = *NextLook(generation);
  last.dir = dir;
  last.SetName(name);
  return &last;
}

// Remembers that the kept folder `dir` holds no `name` as of now.
void RememberMissing(const std::string& dir, std::string_view name) {
  if (LastLook* last = NewLook(dir, name)) last->found = false;
}

// RememberLook, but for what is seen of files (SeenFile), which the caller
// notes with the folder at hand.
void RememberLookAt(const std::string& dir, const std::string& name,
                    const struct stat& st) {
  if (LastLook* last = NewLook(dir, name)) {
    last->found = true;
    last->st = st;
  }
}

// An 8.3 name (up to 12 bytes) as two words, its bytes and then zeros: a
// set's slots are told apart by two comparisons. Empty for a name that is
// empty or longer, which no slot holds.
struct SeenName {
  std::array<uint64_t, 2> words{};
  bool fits = false;
};

SeenName SeenNameOf(std::string_view name) {
  SeenName seen;
  seen.fits = !name.empty() && name.size() <= 12;
  if (seen.fits) std::memcpy(seen.words.data(), name.data(), name.size());
  return seen;
}

// Regular files found in kept folders, for the lookups that need only what
// an entry is and its attributes: a job's files, found when the job is
// planned, are moved or erased with its batch, looks later. What was found
// holds while the folder's mark of others' changes stays (any change by
// another program of a name there, or of an entry's attributes, moves it
// on) and we change neither the name nor the file's attributes; our own
// rename takes it along to the file's new name. A file's data and times
// may change meanwhile: those lookups do not ask for them.
struct SeenFile {
  uint64_t mark = 0;  // none while 0
  uint64_t taken = 0;  // when it was filled, to give up the oldest first
  // Of the folder's watch, which every path to it shares. All members start
  // at 0, so that the sets take no start-up copy: a process that never
  // looks at a file does not pay for them.
  int wd = 0;
  std::array<uint64_t, 2> name{};  // as SeenName holds it
  mode_t mode = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed = {};
  // Its attributes, where they were read with it or it is our own new file.
  bool attr_known = false;
  uint8_t attr = 0;
  // Taken along by our rename, and so held only while no other program
  // changes anything in any kept folder (ForgetCarriedSeen): a change of
  // the file made just before the rename is told to its old folder.
  bool carried = false;
  uint64_t epoch = 0;
  bool Holds(const SeenName& other) const {
    return other.fits && name[0] == other.words[0] &&
           name[1] == other.words[1];
  }
};
// Sets of a few slots, chosen by the name: two batches of a job's files fit
// with room to spare, and a name whose set is full takes the oldest slot.
constexpr std::size_t kSeenSets = 512;
constexpr std::size_t kSeenWays = 4;
using SeenSet = std::array<SeenFile, kSeenWays>;

// The set is chosen by a mix of the name's words: a library hash of the
// name costs more than the look it spares.
SeenSet& SeenSetOf(const SeenName& name) {
  static thread_local std::array<SeenSet, kSeenSets> sets;
  // The top bits of a product hold all the bits below them.
  uint64_t mixed = name.words[0] * 0x9E3779B97F4A7C15u;
  mixed = ((mixed ^ (mixed >> 32)) + name.words[1]) * 0xC2B2AE3D27D4EB4Fu;
  return sets[(mixed >> 40) % kSeenSets];
}

// Moved on by any change of another program's that reaches a kept folder.
thread_local uint64_t seen_epoch = 0;

void RememberSeen(uint64_t mark, int wd, const std::string& name,
                  const struct stat& st, std::optional<uint8_t> attr = {},
                  bool carried = false) {
  static thread_local uint64_t filled = 0;
  const SeenName seen = SeenNameOf(name);
  if (mark == 0 || !S_ISREG(st.st_mode) || !seen.fits) return;
  SeenSet& set = SeenSetOf(seen);
  // The slot of that name in that folder (the same name may be seen in
  // two), else a free one, else the oldest.
  const auto before = [](const SeenFile& a, const SeenFile& b) {
    return (a.mark == 0) != (b.mark == 0) ? a.mark == 0 : a.taken < b.taken;
  };
  SeenFile* slot = &set[0];
  for (SeenFile& way : set) {
    if (way.Holds(seen) && way.wd == wd) {
      slot = &way;
      break;
    }
    if (before(way, *slot)) slot = &way;
  }
  slot->mark = mark;
  slot->taken = ++filled;
  slot->wd = wd;
  slot->name = seen.words;
  slot->mode = st.st_mode;
  slot->dev = st.st_dev;
  slot->ino = st.st_ino;
  slot->changed = st.st_ctim;
  slot->attr_known = attr.has_value();
  slot->attr = attr.value_or(0);
  slot->carried = carried;
  slot->epoch = seen_epoch;
}

// The slot of what is seen of the file `name` while the mark `mark` of its
// folder stands, or null.
const SeenFile* SeenSlot(uint64_t mark, const std::string& name) {
  const SeenName seen = SeenNameOf(name);
  if (mark == 0 || !seen.fits) return nullptr;
  for (const SeenFile& way : SeenSetOf(seen)) {
    if (way.mark == mark && way.Holds(seen) &&
        (!way.carried || way.epoch == seen_epoch)) {
      return &way;
    }
  }
  return nullptr;
}

// Gives `st` what a kind-only lookup asks of it; the rest is 0.
bool RecalledSeen(uint64_t mark, const std::string& name, struct stat* st) {
  const SeenFile* way = SeenSlot(mark, name);
  if (way == nullptr) return false;
  *st = {};
  st->st_mode = way->mode;
  st->st_dev = way->dev;
  st->st_ino = way->ino;
  st->st_ctim = way->changed;
  return true;
}

// `wd` below 0 for the name in any folder.
void ForgetSeen(std::string_view name, int wd) {
  const SeenName seen = SeenNameOf(name);
  if (!seen.fits) return;
  for (SeenFile& way : SeenSetOf(seen)) {
    if (way.Holds(seen) && (wd < 0 || way.wd == wd)) way.mark = 0;
  }
}

// LookUpEntry in a folder whose state is at hand.
// `short_name` says whether `name` is a valid 8.3 name.
// With `kind_only`, a file seen before may stand for itself (SeenFile).
int LookUpIn(const CachedFolder& folder, std::string_view name,
             bool short_name, std::string* host_name, struct stat* st,
             bool kind_only) {
  if (int rc = kOk; Recalled(folder.Path(), name, host_name, st, &rc)) {
    return rc;
  }
  // Kept from lookup to lookup: most find one name.
  static thread_local std::vector<std::string> candidates;
  folder.CaseVariants(name, short_name, &candidates);
  const uint64_t mark = folder.Kept() ? folder.OthersMark() : 0;
  for (const std::string& candidate : candidates) {
    // Not remembered as looked at now: its data and times are not known.
    if (kind_only && RecalledSeen(mark, candidate, st)) {
      *host_name = candidate;
      return kOk;
    }
    if (ViewStatAt(folder.Fd(), candidate, st)) {
      *host_name = candidate;
      RememberLookAt(folder.Path(), candidate, *st);
      RememberSeen(mark, folder.WatchDescriptor(), candidate, *st);
      return kOk;
    }
    if (const int rc = EntryError(errno); rc != kFileNotFound) return rc;
  }
  // That the folder's names hold none of its spellings stays true while
  // they stay; a listing made for this use alone says nothing of the next.
  if (candidates.empty() && folder.Kept()) {
    RememberMissing(folder.Path(), name);
  }
  return kFileNotFound;
}

// LookUpEntry, with the folder's state where it was at hand.
int LookUp(const std::string& dir, std::string_view name, bool short_name,
           std::string* host_name, struct stat* st,
           std::shared_ptr<CachedFolder>* folder, bool kind_only) {
  if (!KeptFolder(dir, folder)) {
    // A name spelled as it is needs one look, even in a folder that may be
    // searched but not read; that a name is missing only a listing says.
    if (ViewStat(JoinHost(dir, name), st)) {
      *host_name = std::string(name);
      return kOk;
    }
    if (const int rc = EntryError(errno); rc != kFileNotFound) return rc;
    if (const int rc = CurrentFolder(dir, folder); rc != kOk) return rc;
  }
  return LookUpIn(**folder, name, short_name, host_name, st, kind_only);
}

// The host folders that full DOS folder paths were resolved to, each with
// the count of level changes it was resolved at: while that stays, the
// levels it passed are as they were, and the path is not walked again.
struct ResolvedDir {
  HostDir dir;
  uint64_t epoch = 0;
};

std::map<std::string, ResolvedDir>& ResolvedDirs() {
  static thread_local std::map<std::string, ResolvedDir> resolved;
  return resolved;
}

// What getenv gives for TWDRIVE_<letter>, found where it was found last
// while that place of the same environment still holds that entry: no
// change the C library makes puts an entry of the same name before it,
// and a drive's variable is read at every look, past dozens of others.
const char* DriveVariable(char letter) {
  struct Place {
    char** environment = nullptr;
    std::size_t at = 0;
    const char* entry = nullptr;
  };
  static thread_local Place places[26];
  char name[] = "TWDRIVE_?=";
  name[sizeof name - 3] = letter;
  constexpr std::size_t kNameLength = sizeof name - 1;
  Place& last = places[letter - 'A'];
  if (last.entry != nullptr && environ == last.environment &&
      environ[last.at] == last.entry &&
      std::strncmp(last.entry, name, kNameLength) == 0) {
    return last.entry + kNameLength;
  }
  last = Place{};
  name[kNameLength - 1] = '\0';
  const char* value = getenv(name);
  if (value == nullptr) return nullptr;
  for (std::size_t at = 0; environ[at] != nullptr; ++at) {
    if (environ[at] + kNameLength == value) {
      last = Place{environ, at, environ[at]};
      break;
    }
  }
  return value;
}

// The value of a drive's variable, "/" for Z: unset; null for a drive not
// mapped. Read once within a look at changes: its calls name their drives
// over and over, and nothing in a run changes its environment.
const char* DriveValue(char letter) {
  struct Read {
    uint64_t look = 0;
    bool mapped = false;
    std::string value;
  };
  static thread_local Read read[26];
  Read& known = read[letter - 'A'];
  const uint64_t look = LookSerial();
  if (look == 0 || known.look != look) {
    const char* value = DriveVariable(letter);
    known.look = look;
    known.mapped = value != nullptr && *value != '\0';
    if (known.mapped) {
      known.value = value;
    } else if (letter == 'Z' && value == nullptr) {
      known.mapped = true;
      known.value = "/";
    }
  }
  return known.mapped ? known.value.c_str() : nullptr;
}

// The last value of each letter and its root, where that root holds for
// good: every path names its drive's root, and the map of all values
// would be walked each time.
struct KnownRoot {
  std::string value;
  HostDir root;
  // The look at changes within which the value was found to be the
  // drive's: the calls of one look locate path after path on one drive.
  uint64_t held_in_look = 0;
};

KnownRoot& KnownRootOf(char letter) {
  static thread_local KnownRoot known[26];
  return known[letter - 'A'];
}

// Whether the root known for `letter` is that of its drive's value now.
bool RootHolds(char letter, KnownRoot& known) {
  const uint64_t look = LookSerial();
  if (look != 0 && known.held_in_look == look) return true;
  const char* value = DriveValue(letter);
  if (value == nullptr || known.root.empty() || known.value != value) {
    return false;
  }
  known.held_in_look = look;
  return true;
}

// The folder parts of full DOS paths just resolved, spelled exactly as
// they were: a job's files are located one call after another in a few
// folders, and the same text needs no case folding or walk of the map.
struct RecentDir {
  HostDir root;
  std::string text;  // the path up to its last separator
  uint64_t epoch = 0;
  HostDir dir;
};
using RecentDirs = InTurn<RecentDir, 4>;

RecentDirs& TheRecentDirs() {
  static thread_local RecentDirs recent;
  return recent;
}

// Where the folder part of a full path, its drive's root `root`, led at
// `epoch`: held for the calls that follow.
void RememberDir(const HostDir& root, std::string_view text, uint64_t epoch,
                 const HostDir& dir) {
  RecentDirs& recent = TheRecentDirs();
  for (RecentDir& known : recent.entries) {
    if (known.text == text && known.root == root) {
      known.epoch = epoch;
      known.dir = dir;
      return;
    }
  }
  RecentDir& slot = recent.Take();
  slot.root = root;
  slot.text = text;
  slot.epoch = epoch;
  slot.dir = dir;
}

// Where the folder part `text` of a full path on drive `letter` led, when
// it was resolved just now at `*epoch`, while the drive's root stays. The
// count of level changes is asked for only when a folder may be at hand:
// `*asked` says whether it was.
bool RecalledDir(char letter, std::string_view text, bool* asked,
                 uint64_t* epoch, HostDir* dir) {
  if (letter < 'A' || letter > 'Z') return false;
  KnownRoot& known = KnownRootOf(letter);
  if (!RootHolds(letter, known)) return false;
  for (const RecentDir& recent : TheRecentDirs().entries) {
    if (recent.text != text || recent.root != known.root) continue;
    if (!*asked) {
      *epoch = LevelsEpoch();
      *asked = true;
    }
    if (recent.epoch != *epoch) return false;
    *dir = recent.dir;
    return true;
  }
  return false;
}

}  // namespace

bool DriveRoot(char letter, std::string* root) {
  letter = UpperLetter(letter);
  if (letter < 'A' || letter > 'Z') return false;
  KnownRoot& known = KnownRootOf(letter);
  if (RootHolds(letter, known)) {
    *root = known.root;
    return true;
  }
  const char* value = DriveValue(letter);
  if (value == nullptr) return false;
  bool lasting = false;
  *root = CanonicalRoot(value, &lasting);
  // A relative value depends on the current directory, and a folder not
  // there yet is resolved again next time.
  if (lasting && value[0] == '/') {
    known.value = value;
    known.root = *root;
    known.held_in_look = 0;
  }
  return true;
}

char DriveOfHost(std::string_view host_path, std::vector<std::string>* levels) {
  if (host_path.empty()) return 0;
  return DriveOfCanonical(Canonical(host_path), levels);
}

char DriveOfCanonicalHost(const std::string& host_path,
                          std::vector<std::string>* levels) {
  return DriveOfCanonical(host_path, levels);
}

namespace {

// The folder levels of a path, looked at through the folders' cache;
// `all_kept` tells whether every folder passed is one kept.
class CachedFolderLevels final : public FolderLevels {
 public:
  int LookUpFolder(const std::string& dir, std::string_view level,
                   std::string* host_name) override {
    struct stat st;
    std::shared_ptr<CachedFolder> folder;
    const int looked =
        LookUp(dir, level, IsShortName(level), host_name, &st, &folder, false);
    if (folder != nullptr) folder->MarkLevel(level);
    all_kept = all_kept && folder != nullptr && folder->Kept();
    if (looked != kOk) return looked;
    return S_ISDIR(st.st_mode) ? kOk : kFileNotFound;
  }
  bool all_kept = true;
};

}  // namespace

int Locate(std::string_view dos_path, DosLocation* where, bool allow_missing) {
  const std::string_view whole = dos_path;
  const bool names_drive = dos_path.size() >= 2 && dos_path[1] == ':';
  char drive = 0;
  if (names_drive) {
    drive = UpperLetter(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  const bool absolute = !dos_path.empty() && IsSeparator(dos_path[0]);
  // A full path's folders are walked once while their levels stay.
  const std::size_t level_start = LastLevelStart(dos_path);
  const std::string_view last_level = dos_path.substr(level_start);
  const std::string_view folder_text =
      dos_path.substr(0, dos_path.size() - last_level.size());
  const bool full =
      names_drive && absolute && last_level != "." && last_level != "..";
  bool asked = false;
  uint64_t epoch = 0;
  if (full && RecalledDir(drive, folder_text, &asked, &epoch, &where->dir)) {
    where->name = last_level;
    return kOk;
  }
  std::string root;
  std::string known_key;
  if (full) {
    if (!DriveRoot(drive, &root)) return kInvalidDrive;
    known_key = root + '\n' + UpperName(folder_text);
    if (!asked) epoch = LevelsEpoch();
    const auto it = ResolvedDirs().find(known_key);
    if (it != ResolvedDirs().end() && it->second.epoch == epoch) {
      RememberDir(root, folder_text, epoch, it->second.dir);
      where->dir = it->second.dir;
      where->name = last_level;
      return kOk;
    }
  }
  const DosPathParts parts = SplitDosPath(whole);
  std::vector<std::string> levels;
  if (!full) {
    drive = StartingDrive(parts, &levels);
    if (drive == 0 || !DriveRoot(drive, &root)) return kInvalidDrive;
  }
  if (!IsHostFolder(root)) return kPathNotFound;

  CachedFolderLevels folders;
  bool missing = false;
  if (const int rc = WalkDosPath(root, std::move(levels), parts, allow_missing,
                                 &folders, where, &missing);
      rc != kOk) {
    return rc;
  }
  if (!known_key.empty() && !missing && folders.all_kept) {
    ResolvedDirs()[known_key] = ResolvedDir{where->dir, epoch};
    RememberDir(root, folder_text, epoch, where->dir);
  }
  return kOk;
}

char DriveOfCurrentDir(std::vector<std::string>* levels) {
  return DriveOfCanonical(CurrentHostDir(), levels);
}

int LookUpName(const std::string& dir, std::string_view name, bool short_only,
               std::string* host_name, bool* folder) {
  struct stat st;
  if (const int rc = LookUpEntry(dir, name, short_only, host_name, &st);
      rc != kOk) {
    return rc;
  }
  *folder = S_ISDIR(st.st_mode);
  return kOk;
}

void RememberLook(const std::string& dir, const std::string& name,
                  const struct stat& st, std::optional<uint8_t> attr) {
  int wd = -1;
  const uint64_t mark = KeptOthersMark(dir, &wd);
  RememberSeen(mark, wd, name, st, attr);
  RememberLookAt(dir, name, st);
}

namespace {

// The slot of what is seen of the file `name` of `folder`, seen as `st`.
SeenFile* SeenAs(const CachedFolder& folder, const std::string& name,
                 const struct stat& st) {
  if (!folder.Kept()) return nullptr;
  SeenFile* way = const_cast<SeenFile*>(SeenSlot(folder.OthersMark(), name));
  return way != nullptr && way->ino == st.st_ino && way->dev == st.st_dev
             ? way
             : nullptr;
}

}  // namespace

uint8_t SeenOrReadAttributes(const CachedFolder& folder, int dir_fd,
                             const std::string& dir, const std::string& name,
                             const struct stat& st) {
  SeenFile* way = SeenAs(folder, name, st);
  if (way != nullptr && way->attr_known) return way->attr;
  const uint8_t attr = ReadAttributesAt(dir_fd, dir, name, st);
  if (way != nullptr) {
    way->attr_known = true;
    way->attr = attr;
  }
  return attr;
}

void NoteOwnRename(const std::string& from_dir, const std::string& from_name,
                   const std::string& to_dir, const std::string& to_name,
                   bool file, bool linked) {
  int wd = -1;
  const SeenFile* seen =
      file ? SeenSlot(KeptOthersMark(from_dir, &wd), from_name) : nullptr;
  const bool carries = seen != nullptr;
  SeenFile carried{};
  if (carries) carried = *seen;
  // In the order their events come: a link's new name comes first.
  NoteOwnChange(linked ? to_dir : from_dir, linked ? to_name : from_name,
                linked, file);
  NoteOwnChange(linked ? from_dir : to_dir, linked ? from_name : to_name,
                !linked, file);
  if (!carries) return;
  struct stat st = {};
  st.st_mode = carried.mode;
  st.st_dev = carried.dev;
  st.st_ino = carried.ino;
  st.st_ctim = carried.changed;
  const uint64_t mark = KeptOthersMark(to_dir, &wd);
  RememberSeen(mark, wd, to_name, st,
               carried.attr_known ? std::optional<uint8_t>(carried.attr)
                                   : std::nullopt,
               true);
}

void ForgetCarriedSeen() { ++seen_epoch; }

void ForgetLooks(std::string_view name, int wd) {
  ForgetSeen(name, wd);
  const uint64_t generation = LookGeneration();
  if (generation == 0) return;
  // A look that found no spelling of a name goes with a change of any.
  const auto fold = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  const uint64_t folded_tail = FoldedTail(TailOf(name));
  // A name of up to sixteen bytes is its first eight and its last eight.
  const auto folded_head = [](std::string_view of) {
    uint64_t head;
    std::memcpy(&head, of.data(), sizeof head);
    return FoldedTail(head);
  };
  constexpr std::size_t kWord = sizeof(uint64_t);
  const bool in_two_words = name.size() > kWord && name.size() <= 2 * kWord;
  const uint64_t head = in_two_words ? folded_head(name) : 0;
  const auto same_letters = [&](const LastLook& other) {
    if (other.folded_tail != folded_tail || other.name.size() != name.size()) {
      return false;
    }
    if (name.size() <= kWord) return true;
    if (in_two_words) return folded_head(other.name) == head;
    for (std::size_t i = name.size(); i > 0; --i) {
      if (fold(other.name[i - 1]) != fold(name[i - 1])) return false;
    }
    return true;
  };
  for (LastLook& last : TheLastLooks().entries) {
    if (last.generation == generation && same_letters(last)) {
      last.generation = 0;
    }
  }
}

bool ViewStat(const std::string& path, struct stat* st) {
  return ViewStatAt(AT_FDCWD, path, st);
}

// A link that leads nowhere (dangling, or round in a loop) is as invisible
// as one that leads to a file.
bool ViewStatAt(int dir_fd, const std::string& name, struct stat* st) {
  if (fstatat(dir_fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(st->st_mode) || S_ISDIR(st->st_mode)) return true;
  if (S_ISLNK(st->st_mode) && fstatat(dir_fd, name.c_str(), st, 0) == 0 &&
      S_ISDIR(st->st_mode)) {
    return true;
  }
  errno = ENOENT;
  return false;
}

int LookUpEntry(const std::string& dir, std::string_view name, bool short_only,
                std::string* host_name, struct stat* st,
                std::shared_ptr<CachedFolder>* folder, bool kind_only) {
  const bool short_name = IsShortName(name);
  if (name.empty() || (short_only && !short_name)) return kFileNotFound;
  struct stat own;
  if (st == nullptr) st = &own;
  std::shared_ptr<CachedFolder> own_folder;
  if (folder == nullptr) folder = &own_folder;
  folder->reset();
  return LookUp(dir, name, short_name, host_name, st, folder, kind_only);
}

bool FindEntry(const std::string& dir, std::string_view name, bool short_only,
               std::string* host_name, struct stat* st,
               std::shared_ptr<CachedFolder>* folder) {
  return LookUpEntry(dir, name, short_only, host_name, st, folder) == kOk;
}

}  // namespace dos
