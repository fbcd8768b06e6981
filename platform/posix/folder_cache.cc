#include "platform/posix/folder_cache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>

#include "platform/dos_error.h"
#include "platform/dos_pattern.h"
#include "platform/host_fs.h"
#include "platform/posix/change_watch.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

constexpr std::size_t kTemplateSize = 11;
// A run works in a handful of folders; past this many the least recently
// used is given up, so that a long-lived process holds few descriptors.
constexpr std::size_t kMostKeptFolders = 32;
// A ranked index that grows past the first figure lets go of its lowest
// names down to the second: a job number needs the highest few.
constexpr std::size_t kMostRanked = 128;
constexpr std::size_t kRankedKept = 64;
// A folder is listed and watched from this use on: a program that looks
// into a folder once or twice (the helpers tw2uupc starts) is spared the
// watches, which cost more to set up and to end than they save it.
constexpr int kKeptFromUse = 3;
// Past this many folders counted, the counts start again.
constexpr std::size_t kMostCountedFolders = 1024;
// Our own changes whose events are still to come: a batch of moves makes
// a few hundred within one look at changes. Past this many the oldest are
// let go, and their events are learned as anyone's.
constexpr std::size_t kMostOwnChanges = 2048;
// Our own events come in the order of their changes: one that is not among
// the first few noted is taken for anyone's.
constexpr std::size_t kOwnChangesSearched = 8;
// Slots for the names whose changes are told apart: a few for each own
// change a batch of moves has under way.
constexpr std::size_t kNameSlots = 16384;

struct Watcher {
  int queue_fd = -1;
  // The mount table, whose changes poll() reports: a folder mounted over
  // one we keep changes what its path names, and no watch would say so.
  int mounts_fd = -1;
  bool tried = false;
  int call_depth = 0;        // OneLookAtChanges scopes open
  uint64_t looks = 0;        // outermost OneLookAtChanges scopes begun
  bool drained_in_call = false;
  uint64_t epoch = 0;
  uint64_t generation = 1;
  uint64_t clock = 0;
  uint64_t others_clock = 0;  // the last mark of others' changes given
  struct Kept {
    std::shared_ptr<CachedFolder> folder;
    uint64_t used = 0;
  };
  using Folders = std::map<std::string, Kept>;
  Folders folders;
  // The kept folders found last: a job's calls go back and forth between
  // two folders, whose long paths share most of their bytes.
  std::array<Folders::iterator, 2> recent = {folders.end(), folders.end()};
  std::map<std::string, int> uses;  // of folders not kept
  // The kept folders with their watches, made anew after a folder is kept
  // or given up: each change of a name is applied to the folders of its
  // watch, and a walk of the map for each would cost more than the change.
  struct Watched {
    int wd;
    Folders::iterator at;
    bool kept_below;  // another kept folder lies below it
  };
  std::vector<Watched> watched;
  bool watched_stale = true;
  // Our own changes learned at once, in the order their events come. An
  // event that matches one is learned already, unless a change of that
  // name was learned since: then it is learned again, in order.
  struct OwnChange {
    int wd;
    std::string name;
    bool added;
    std::size_t slot;  // SlotOf its name, kept for when its event comes
    uint64_t change;   // the count of changes it was learned at
  };
  // In a ring whose room and names stay from batch to batch: a batch of
  // moves notes and lets go of hundreds.
  std::vector<OwnChange> own_ring;
  std::size_t own_first = 0;
  std::size_t own_count = 0;
  // The count of changes learned, and for each slot of names, the count at
  // which a change of one of them was last learned. Names share slots: a
  // change of another makes an own change learned again, which is safe.
  uint64_t changes = 0;
  std::array<uint64_t, kNameSlots> slot_changes{};

  // Byte by byte: two names of one length that differ in one byte, as the
  // files of neighbouring jobs do, never share a slot, and a shared slot
  // makes an own change learned again and what was seen in its folder
  // looked at again.
  static std::size_t SlotOf(int wd, std::string_view name) {
    uint32_t hash = 2166136261u ^ static_cast<uint32_t>(wd);
    for (const char c : name) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash % kNameSlots;
  }

  void ForgetOwnChanges() {
    own_first = 0;
    own_count = 0;
  }
  // Places in the ring without a division: `i` and `n` are below its size.
  OwnChange& Own(std::size_t i) {
    const std::size_t at = own_first + i;
    return own_ring[at < own_ring.size() ? at : at - own_ring.size()];
  }
  void DropOwn(std::size_t n) {
    own_first += n;
    if (own_first >= own_ring.size()) own_first -= own_ring.size();
    own_count -= n;
  }

  const std::vector<Watched>& WatchedFolders() {
    if (!watched_stale) return watched;
    watched.clear();
    for (auto it = folders.begin(); it != folders.end(); ++it) {
      const std::string& path = it->first;
      const std::size_t sep = !path.empty() && path.back() == '/' ? 0 : 1;
      bool below = false;
      for (const auto& [other, kept] : folders) {
        below = below || (other.size() > path.size() + sep &&
                          other.compare(0, path.size(), path) == 0 &&
                          (sep == 0 || other[path.size()] == '/'));
      }
      watched.push_back(
          Watched{it->second.folder->WatchDescriptor(), it, below});
    }
    // By watch, each watch's folders in the order of their paths.
    std::stable_sort(watched.begin(), watched.end(),
                     [](const Watched& a, const Watched& b) { return a.wd < b.wd; });
    watched_stale = false;
    return watched;
  }

  // The kept folders watched as `wd`, found without a walk of them all.
  std::span<const Watched> WatchedAs(int wd) {
    const std::vector<Watched>& all = WatchedFolders();
    const auto first = std::lower_bound(
        all.begin(), all.end(), wd,
        [](const Watched& folder, int sought) { return folder.wd < sought; });
    auto last = first;
    while (last != all.end() && last->wd == wd) ++last;
    return {first, last};
  }

  void Keep(const std::string& dir, Kept kept) {
    folders[dir] = std::move(kept);
    watched_stale = true;
  }

  Folders::iterator FindKept(const std::string& dir) {
    for (const Folders::iterator it : recent) {
      if (it != folders.end() && it->first == dir) return it;
    }
    const auto it = folders.find(dir);
    if (it != folders.end()) {
      recent[1] = recent[0];
      recent[0] = it;
    }
    return it;
  }

  // Counts a use of a folder not kept; true when it is to be kept now.
  bool CountUse(const std::string& dir) {
    if (uses.size() >= kMostCountedFolders) uses.clear();
    return ++uses[dir] >= kKeptFromUse;
  }

  int Fd() {
    if (!tried) {
      tried = true;
      queue_fd = OpenChangeQueue();
      mounts_fd = OpenMountTable();
      // Without the mount table's changes no folder can be kept.
      if (mounts_fd < 0 && queue_fd >= 0) {
        close(queue_fd);
        queue_fd = -1;
      }
    }
    return queue_fd;
  }

  // Gives up the folder at `path` and every one kept below it: what its
  // path names may have changed with it. `watch_gone` says the kernel has
  // ended the folder's own watch already.
  void DropTree(std::string path, bool watch_gone) {
    std::vector<std::pair<std::string, int>> gone;
    for (auto it = folders.lower_bound(path);
         it != folders.end() && it->first.compare(0, path.size(), path) == 0;
         ++it) {
      const std::string& kept = it->first;
      if (kept.size() == path.size() || kept[path.size()] == '/') {
        gone.emplace_back(kept, it->second.folder->WatchDescriptor());
      }
    }
    for (const auto& [kept, wd] : gone) {
      recent.fill(folders.end());
      folders.erase(kept);
      watched_stale = true;
      ++epoch;
      ++generation;
      // What its watch would still have told of a file we moved away.
      ForgetCarriedSeen();
      if (wd < 0 || (watch_gone && kept == path)) continue;
      // Two paths to one folder share its watch.
      bool shared = false;
      for (const auto& [other, entry] : folders) {
        shared = shared || entry.folder->WatchDescriptor() == wd;
      }
      if (!shared) EndWatch(queue_fd, wd);
    }
  }

  // The kept folders whose watch is `wd`.
  std::vector<std::string> Watching(int wd) {
    std::vector<std::string> paths;
    for (const Watched& folder : WatchedAs(wd)) {
      paths.push_back(folder.at->first);
    }
    return paths;
  }

  // After a change of the mount table: each kept folder its path no longer
  // leads to (mounted over, itself or above, or gone with an unmount) is
  // given up with those below it; the others, most often all, stay.
  void DropRemounted() {
    std::vector<std::string> moved;
    for (const auto& [path, kept] : folders) {
      if (!LeadsTo(path, kept.folder->Fd())) moved.push_back(path);
    }
    for (const std::string& path : moved) {
      if (folders.count(path) != 0) DropTree(path, false);
    }
  }

  void DropAll() {
    for (const auto& [path, kept] : folders) {
      if (kept.folder->WatchDescriptor() >= 0) {
        EndWatch(queue_fd, kept.folder->WatchDescriptor());
      }
    }
    recent.fill(folders.end());
    folders.clear();
    watched_stale = true;
    ForgetOwnChanges();
    ++epoch;
    ++generation;
  }

  // Whether the event of `name` in the folder watched as `wd` is one of our
  // own changes, learned when it was made and unchanged since. What was
  // noted before it has had its event by now.
  bool LearnedAlready(int wd, std::string_view name, bool added) {
    const std::size_t searched = std::min(own_count, kOwnChangesSearched);
    for (std::size_t i = 0; i < searched; ++i) {
      const OwnChange& own = Own(i);
      if (own.wd != wd || own.added != added || own.name != name) continue;
      const bool learned = slot_changes[own.slot] == own.change;
      DropOwn(i + 1);
      return learned;
    }
    return false;
  }

  // `slot` is SlotOf the name, as ApplyName gave it.
  void NoteOwn(int wd, std::string_view name, bool added, std::size_t slot) {
    if (own_count == own_ring.size()) {
      if (own_ring.size() < kMostOwnChanges) {
        // Grown with the oldest first again, so that the ring stays in order.
        std::rotate(own_ring.begin(),
                    own_ring.begin() + static_cast<std::ptrdiff_t>(own_first),
                    own_ring.end());
        own_first = 0;
        own_ring.emplace_back();
      } else {
        DropOwn(1);
      }
    }
    OwnChange& own = Own(own_count++);
    own.wd = wd;
    // Most often as long as the name the slot held before: no allocation
    // and no check of overlap.
    own.name.resize(name.size());
    std::memcpy(own.name.data(), name.data(), name.size());
    own.added = added;
    own.slot = slot;
    own.change = changes;
  }

  void Apply(const FolderChange& event) {
    if ((event.kinds & kChangesLost) != 0) {
      DropAll();
      return;
    }
    if ((event.kinds & kFolderGone) != 0) {
      const bool watch_gone = (event.kinds & kWatchEnded) != 0;
      for (const std::string& path : Watching(event.watch)) {
        DropTree(path, watch_gone);
      }
      return;
    }
    if ((event.kinds & kAttributesChanged) != 0 && event.name.empty()) {
      for (const std::string& path : Watching(event.watch)) {
        folders[path].folder->ForgetOwner();
      }
      return;
    }
    if ((event.kinds & kAttributesChanged) != 0) {
      // An entry's mode, owner or stored attributes changed: what was seen
      // of the folder's files is seen again. Ours count too, being few.
      MarkOthersChange(event.watch);
      return;
    }
    if ((event.kinds & (kNameAdded | kNameRemoved)) == 0 ||
        event.name.empty()) {
      return;
    }
    const std::string_view name = event.name;
    const bool added = (event.kinds & kNameAdded) != 0;
    if (LearnedAlready(event.watch, name, added)) return;
    // Another program's change, or one of ours that another may have
    // followed: the next comparison of marks looks again.
    MarkOthersChange(event.watch);
    ApplyName(event.watch, name, added);
  }

  // A change in the folder watched as `wd` that may be another program's.
  void MarkOthersChange(int wd) {
    for (const Watched& folder : WatchedAs(wd)) {
      folder.at->second.folder->SetOthersMark(++others_clock);
    }
    ++generation;
    ForgetCarriedSeen();
  }

  // Whether a folder kept lies at `name` of `dir`, or below it.
  bool KeptBelow(const std::string& dir, std::string_view name) const {
    const std::size_t sep = !dir.empty() && dir.back() == '/' ? 0 : 1;
    const std::size_t length = dir.size() + sep + name.size();
    for (const auto& [path, kept] : folders) {
      if (path.size() < length || path.compare(0, dir.size(), dir) != 0 ||
          (sep != 0 && path[dir.size()] != '/') ||
          path.compare(dir.size() + sep, name.size(), name) != 0) {
        continue;
      }
      if (path.size() == length || path[length] == '/') return true;
    }
    return false;
  }

  // That `name` came into, or left, the folder watched as `wd`. Each change
  // says how the name is after it, so that learning one twice (ours at once,
  // then from the queue) ends where the folder does. Returns SlotOf the
  // name.
  std::size_t ApplyName(int wd, std::string_view name, bool added) {
    const std::size_t slot = SlotOf(wd, name);
    slot_changes[slot] = ++changes;
    bool below = false;
    for (const Watched& watching : WatchedAs(wd)) {
      CachedFolder& folder = *watching.at->second.folder;
      if (added) {
        folder.Add(name);
      } else {
        folder.Remove(name);
      }
      if (folder.IsLevel(name)) ++epoch;
      below =
          below || (watching.kept_below && KeptBelow(watching.at->first, name));
    }
    if (!below) return slot;
    // A folder kept below the changed name may no longer be what its path
    // names.
    for (const std::string& path : Watching(wd)) {
      // One given up with the change of a name before (a link round to
      // its own folder) is no longer there.
      if (folders.count(path) != 0) DropTree(JoinHost(path, name), false);
    }
    return slot;
  }

  // Learns every change queued so far; within a call, once, unless
  // `always`.
  void Drain(bool always = false) {
    if (queue_fd < 0 || folders.empty()) {
      ForgetOwnChanges();
      return;
    }
    if (call_depth > 0) {
      if (drained_in_call && !always) return;
      drained_in_call = true;
    }
    pollfd ready[2] = {{queue_fd, POLLIN, 0}, {mounts_fd, POLLPRI, 0}};
    if (poll(ready, 2, 0) < 0) {
      DropAll();
      return;
    }
    if ((ready[1].revents & (POLLPRI | POLLERR)) != 0) DropRemounted();
    if ((ready[0].revents & POLLIN) == 0) {
      // Every change noted so far had its event queued within its call.
      ForgetOwnChanges();
      return;
    }
    alignas(kChangeAlignment) char buffer[8192];
    while (true) {
      const ssize_t got = ReadChanges(queue_fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Anything but an empty queue leaves the changes unknown.
        if (got == 0 || errno != EAGAIN) DropAll();
        ForgetOwnChanges();
        return;
      }
      std::size_t at = 0;
      for (FolderChange event;
           NextChange(buffer, static_cast<std::size_t>(got), &at, &event);) {
        Apply(event);
      }
      // A read that left room for the longest event took all there was
      // when it was made; anything later is after the call began.
      if (static_cast<std::size_t>(got) + LongestChange() <= sizeof buffer) {
        ForgetOwnChanges();
        return;
      }
    }
  }

  void MakeRoom() {
    while (folders.size() >= kMostKeptFolders) {
      auto oldest = folders.begin();
      for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it->second.used < oldest->second.used) oldest = it;
      }
      DropTree(oldest->first, false);
    }
  }
};

// Per thread, so that no lock is needed.
Watcher& TheWatcher() {
  static thread_local Watcher watcher;
  return watcher;
}

// Lists the folder open as `fd` into `folder`; the host error that stopped
// the listing, or 0.
int ListInto(int fd, CachedFolder* folder) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    close(copy);
    return error;
  }
  int error = 0;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") folder->AddListed(name);
  }
  closedir(dir);
  folder->EndListing();
  return error;
}

// Opens and lists `dir`; with `keep`, watched from before its listing where
// the file system and the host allow.
int ListFolder(const std::string& dir, bool keep, Watcher& watcher,
               std::shared_ptr<CachedFolder>* out) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderError(errno);
  auto folder = std::make_shared<CachedFolder>(dir, fd);
  if (keep && NotifiesReliably(fd) && watcher.Fd() >= 0) {
    folder->Watch(WatchFolder(watcher.queue_fd, fd));
  }
  if (const int error = ListInto(fd, folder.get()); error != 0) {
    if (folder->Kept()) {
      const int wd = folder->WatchDescriptor();
      folder.reset();
      bool shared = false;
      for (const auto& [path, kept] : watcher.folders) {
        shared = shared || kept.folder->WatchDescriptor() == wd;
      }
      if (!shared) EndWatch(watcher.queue_fd, wd);
    }
    return FolderError(error);
  }
  *out = std::move(folder);
  return kOk;
}

bool FitsWanted(const std::array<char, kTemplateSize>& key,
                std::string_view wanted) {
  for (std::size_t i = 0; i < kTemplateSize && i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != key[i]) return false;
  }
  return true;
}

}  // namespace

namespace {

// A template's bytes as two numbers that order as the bytes do: entries are
// compared on every step of a lookup, and a byte-wise compare of a few
// bytes costs more than the compare itself.
uint64_t KeyHead(const std::array<char, kTemplateSize>& key) {
  uint64_t head;
  std::memcpy(&head, key.data(), sizeof head);
  if constexpr (std::endian::native == std::endian::little) {
    head = __builtin_bswap64(head);
  }
  return head;
}

// Bytes 7 to 10, in one load: compared only where bytes 0 to 7 are the
// same.
uint32_t KeyTail(const std::array<char, kTemplateSize>& key) {
  uint32_t tail;
  std::memcpy(&tail, key.data() + kTemplateSize - sizeof tail, sizeof tail);
  if constexpr (std::endian::native == std::endian::little) {
    tail = __builtin_bswap32(tail);
  }
  return tail;
}

// Of two names of one template, whether the one whose lower-case letters
// are `lower` comes before the other: the one with the capital at the
// first difference does.
bool CaseBefore(uint16_t lower, uint16_t other) {
  const unsigned differ = static_cast<unsigned>(lower ^ other);
  return differ != 0 && (lower & (differ & (~differ + 1))) == 0;
}

bool SameKey(const std::array<char, kTemplateSize>& a,
             const std::array<char, kTemplateSize>& b) {
  return KeyHead(a) == KeyHead(b) && KeyTail(a) == KeyTail(b);
}

}  // namespace

bool CachedFolder::ShortEntry::operator==(const ShortEntry& other) const {
  return lower == other.lower && SameKey(key, other.key);
}

namespace {

// The order of entries, spelled out for the sort and the merge of a
// listing, which compare on every step.
constexpr auto kEntryBefore = [](const auto& a, const auto& b) {
  const uint64_t head = KeyHead(a.key);
  const uint64_t other_head = KeyHead(b.key);
  if (head != other_head) return head < other_head;
  const uint32_t tail = KeyTail(a.key);
  const uint32_t other_tail = KeyTail(b.key);
  if (tail != other_tail) return tail < other_tail;
  return CaseBefore(a.lower, b.lower);
};

}  // namespace

bool CachedFolder::ShortEntry::operator<(const ShortEntry& other) const {
  return kEntryBefore(*this, other);
}

CachedFolder::ShortName CachedFolder::ShortEntry::Name() const {
  // A name has no blank: each part ends where its blanks begin. Both are
  // copied whole, and the bytes past the name's end are not looked at.
  ShortName name{};
  std::size_t size = 8;
  while (size > 0 && key[size - 1] == ' ') --size;
  std::memcpy(name.bytes.data(), key.data(), 8);
  if (key[8] != ' ') {
    std::size_t extension = 3;
    while (key[8 + extension - 1] == ' ') --extension;
    name.bytes[size] = '.';
    std::memcpy(name.bytes.data() + size + 1, key.data() + 8, 3);
    size += 1 + extension;
  }
  for (unsigned small = lower; small != 0; small &= small - 1) {
    char& letter = name.bytes[static_cast<std::size_t>(std::countr_zero(small))];
    letter = static_cast<char>(letter - 'A' + 'a');
  }
  name.size = static_cast<uint8_t>(size);
  return name;
}

namespace {

CachedFolder::ShortName ShortNameOf(std::string_view name) {
  CachedFolder::ShortName out{};
  out.size = static_cast<uint8_t>(std::min(name.size(), out.bytes.size()));
  std::copy_n(name.begin(), out.size, out.bytes.begin());
  return out;
}

}  // namespace

bool CachedFolder::RankedRef::operator<(const RankedRef& other) const {
  if (rank != other.rank) return rank > other.rank;
  return name.View() < other.name.View();
}

namespace {

// A chunk splits in two past this many names, and grows by this many. A
// name taken out moves those after it in its chunk, as a pass does with
// each job's files at the front: small chunks keep that short.
constexpr std::size_t kMostInChunk = 128;
constexpr std::size_t kChunkGrowth = 16;
// A listing fills its chunks half, so that the names that come later fit
// without a split, and merges its names in batches of this many: few
// enough to hold, many enough that the merges are few.
constexpr std::size_t kListedChunk = kMostInChunk / 2;
constexpr std::size_t kListedBatch = 8192;
// How many names past a place found last a lookup looks before it
// searches the whole set.
constexpr std::size_t kNearProbes = 4;

}  // namespace

// Whether the name sought lies where `*place` was, or a few names on:
// `*place` is moved there. A folder is mostly used near where it was used
// last, and the files of one job lie side by side.
template <typename Before>
bool CachedFolder::ShortSet::Near(const Before& before, Place* place) const {
  const std::size_t chunk = place->chunk;
  std::size_t at = place->at;
  if (chunk >= chunks_.size() || at > chunks_[chunk].size()) return false;
  const std::vector<ShortEntry>& names = chunks_[chunk];
  if (at > 0 ? !before(names[at - 1])
             : chunk > 0 && !before(chunks_[chunk - 1].back())) {
    return false;
  }
  const std::size_t end = std::min(at + kNearProbes, names.size());
  if (end > at && before(names[end - 1])) {
    // Further on than the few names looked at.
    if (end < names.size()) return false;
    at = end;
  }
  while (at < end && before(names[at])) ++at;
  if (at < names.size()) {
    place->at = at;
    return true;
  }
  // Every name of the chunk comes before it: the next chunk's first, unless
  // that does too.
  if (chunk + 1 >= chunks_.size() || before(chunks_[chunk + 1].front())) {
    return false;
  }
  *place = {chunk + 1, 0};
  return true;
}

CachedFolder::ShortSet::Place CachedFolder::ShortSet::LowerBound(
    const ShortEntry& entry) const {
  // The sought template's numbers once, not on each compare, which is
  // made in place: it runs on every step.
  const uint64_t head = KeyHead(entry.key);
  const uint32_t tail = KeyTail(entry.key);
  const uint16_t lower = entry.lower;
  const auto before = [head, tail, lower](const ShortEntry& other)
                          __attribute__((always_inline)) {
    const uint64_t other_head = KeyHead(other.key);
    if (other_head != head) return other_head < head;
    const uint32_t other_tail = KeyTail(other.key);
    if (other_tail != tail) return other_tail < tail;
    return CaseBefore(other.lower, lower);
  };
  // Past the last name, as a name numbered above the others is.
  if (chunks_.empty() || before(chunks_.back().back())) {
    return {chunks_.size(), 0};
  }
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    if (Near(before, &recent_[i])) {
      std::swap(recent_[0], recent_[i]);
      return recent_[0];
    }
  }
  std::size_t chunk = 0;
  for (std::size_t count = chunks_.size(); count > 0;) {
    const std::size_t half = count / 2;
    if (before(chunks_[chunk + half].back())) {
      chunk += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  const ShortEntry* names = chunks_[chunk].data();
  std::size_t at = 0;
  for (std::size_t count = chunks_[chunk].size(); count > 0;) {
    const std::size_t half = count / 2;
    if (before(names[at + half])) {
      at += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  std::copy_backward(recent_.begin(), recent_.end() - 1, recent_.end());
  recent_[0] = {chunk, at};
  return recent_[0];
}

void CachedFolder::ShortSet::Next(Place* place) const {
  if (++place->at == chunks_[place->chunk].size()) {
    ++place->chunk;
    place->at = 0;
  }
}

bool CachedFolder::ShortSet::Insert(const ShortEntry& entry) {
  Place place = LowerBound(entry);
  if (!AtEnd(place) && At(place) == entry) return false;
  // Past the last name: onto the end of the last chunk.
  if (AtEnd(place)) {
    if (chunks_.empty()) chunks_.emplace_back();
    place = {chunks_.size() - 1, chunks_.back().size()};
  }
  std::vector<ShortEntry>& chunk = chunks_[place.chunk];
  // Grown a little at a time, not doubled: the chunks are most of what a
  // big folder costs.
  if (chunk.size() == chunk.capacity()) chunk.reserve(chunk.size() + kChunkGrowth);
  chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(place.at), entry);
  if (chunk.size() > kMostInChunk) {
    const auto half = chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() / 2);
    std::vector<ShortEntry> upper(half, chunk.end());
    chunk.erase(half, chunk.end());
    chunk.shrink_to_fit();
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(place.chunk) + 1,
                   std::move(upper));
  }
  return true;
}

void CachedFolder::ShortSet::Merge(const std::vector<ShortEntry>& sorted) {
  std::vector<std::vector<ShortEntry>> merged;
  merged.reserve(chunks_.size() + sorted.size() / kListedChunk + 2);
  std::vector<ShortEntry> out;
  const auto end_chunk = [&] {
    if (out.empty()) return;
    merged.push_back(std::move(out));
    out = {};
  };
  const auto put = [&](const ShortEntry& entry) {
    if (out.empty()) out.reserve(kListedChunk);
    out.push_back(entry);
    if (out.size() == kListedChunk) end_chunk();
  };
  auto next = sorted.begin();
  for (std::vector<ShortEntry>& chunk : chunks_) {
    // A chunk that no new name falls before or among stays as it is: a
    // listing's batch lands in a few places (a spool's pairs in two), and
    // a big folder's names are not all copied again for each.
    if (next == sorted.end() || kEntryBefore(chunk.back(), *next)) {
      end_chunk();
      merged.push_back(std::move(chunk));
      continue;
    }
    for (const ShortEntry& entry : chunk) {
      for (; next != sorted.end() && kEntryBefore(*next, entry); ++next) {
        put(*next);
      }
      if (next != sorted.end() && *next == entry) ++next;
      put(entry);
    }
    // Its room goes as the merge goes, so that the set is not held twice.
    std::vector<ShortEntry>().swap(chunk);
  }
  for (; next != sorted.end(); ++next) put(*next);
  if (!out.empty()) out.shrink_to_fit();
  end_chunk();
  chunks_ = std::move(merged);
  recent_ = {};
}

bool CachedFolder::ShortSet::Erase(const ShortEntry& entry) {
  const Place place = LowerBound(entry);
  if (AtEnd(place) || !(At(place) == entry)) return false;
  std::vector<ShortEntry>& chunk = chunks_[place.chunk];
  chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(place.at));
  if (chunk.empty()) {
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(place.chunk));
  } else if (chunk.capacity() > 2 * chunk.size() + kMostInChunk / 4) {
    // A folder emptied by a pass gives its memory back as it goes.
    chunk.shrink_to_fit();
  }
  return true;
}

CachedFolder::CachedFolder(std::string path, int fd)
    : path_(std::move(path)), fd_(fd) {}

CachedFolder::~CachedFolder() { close(fd_); }

bool CachedFolder::Owner(uid_t* uid, gid_t* gid) {
  if (!owner_known_) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    owner_uid_ = st.st_uid;
    owner_gid_ = st.st_gid;
    owner_known_ = Kept();
  }
  *uid = owner_uid_;
  *gid = owner_gid_;
  return true;
}

bool CachedFolder::ShortEntry::Parse(std::string_view name, ShortEntry* entry) {
  return ShortTemplate(name, &entry->key, &entry->lower);
}

void CachedFolder::Add(std::string_view name) {
  ShortEntry entry;
  if (!ShortEntry::Parse(name, &entry)) {
    const std::string upper = UpperName(name);
    for (auto [it, end] = long_names_.equal_range(upper); it != end; ++it) {
      if (it->second == name) return;
    }
    long_names_.emplace(upper, std::string(name));
    return;
  }
  if (!short_names_.Insert(entry)) return;
  for (RankedIndex& index : ranked_) IndexEntry(index, entry, name, true);
}

void CachedFolder::AddListed(std::string_view name) {
  ShortEntry entry;
  if (!ShortEntry::Parse(name, &entry)) {
    Add(name);
    return;
  }
  if (listed_.empty()) listed_.reserve(kListedBatch);
  listed_.push_back(entry);
  if (listed_.size() == kListedBatch) MergeListed();
}

void CachedFolder::EndListing() {
  MergeListed();
  std::vector<ShortEntry>().swap(listed_);
}

// A folder changed while it is listed may show a name twice.
void CachedFolder::MergeListed() {
  if (listed_.empty()) return;
  // Some file systems list a folder newest first, and a spool makes its
  // names in order: such a listing needs turning round, not sorting.
  if (!std::is_sorted(listed_.begin(), listed_.end(), kEntryBefore)) {
    std::reverse(listed_.begin(), listed_.end());
    if (!std::is_sorted(listed_.begin(), listed_.end(), kEntryBefore)) {
      std::sort(listed_.begin(), listed_.end(), kEntryBefore);
    }
  }
  listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
  short_names_.Merge(listed_);
  listed_.clear();
}

void CachedFolder::Remove(std::string_view name) {
  ShortEntry entry;
  if (!ShortEntry::Parse(name, &entry)) {
    for (auto [it, end] = long_names_.equal_range(UpperName(name)); it != end;
         ++it) {
      if (it->second == name) {
        long_names_.erase(it);
        return;
      }
    }
    return;
  }
  if (!short_names_.Erase(entry)) return;
  for (RankedIndex& index : ranked_) {
    uint16_t rank = 0;
    if (FitsWanted(entry.key, index.wanted) && index.rank(name, &rank)) {
      const RankedRef ref{rank, ShortNameOf(name)};
      const auto at = std::lower_bound(index.refs.begin(), index.refs.end(),
                                       ref, RankedRef::Later);
      if (at != index.refs.end() && !(*at < ref)) index.refs.erase(at);
    }
  }
}

void CachedFolder::CaseVariants(std::string_view name, bool short_name,
                                std::vector<std::string>* variants) const {
  std::vector<std::string>& out = *variants;
  out.clear();
  if (short_name) {
    ShortEntry low;
    ShortEntry::Parse(name, &low);
    // The spelling asked for is told by its case bits, not by a compare.
    const uint16_t spelled = low.lower;
    low.lower = 0;
    std::size_t exact = out.max_size();
    for (ShortSet::Place at = short_names_.LowerBound(low);
         !short_names_.AtEnd(at) && SameKey(short_names_.At(at).key, low.key);
         short_names_.Next(&at)) {
      const ShortEntry& entry = short_names_.At(at);
      if (entry.lower == spelled) {
        exact = out.size();
        out.emplace_back(name);
      } else {
        out.emplace_back(entry.Name().View());
      }
    }
    if (exact < out.size()) {
      const auto first = out.begin() + static_cast<std::ptrdiff_t>(exact);
      std::rotate(out.begin(), first, first + 1);
    }
    return;
  }
  for (auto [it, end] = long_names_.equal_range(UpperName(name)); it != end;
       ++it) {
    out.push_back(it->second);
  }
  std::sort(out.begin(), out.end());
  const auto exact = std::find(out.begin(), out.end(), name);
  if (exact != out.end()) std::rotate(out.begin(), exact, exact + 1);
}

bool CachedFolder::Holds(std::string_view name) const {
  ShortEntry entry;
  if (!ShortEntry::Parse(name, &entry)) return false;
  const ShortSet::Place at = short_names_.LowerBound(entry);
  return !short_names_.AtEnd(at) && short_names_.At(at) == entry;
}

std::deque<CachedFolder::ShortName> CachedFolder::Matching(
    std::string_view wanted) const {
  // A deque grows without copying itself, and a search lets go of its
  // front as it goes.
  std::deque<ShortName> out;
  const std::size_t first_wild = std::min(wanted.find('?'), kTemplateSize);
  // Names sorted by template: the fixed start of the pattern is a range of
  // them. A pattern that starts with a wildcard is taken one first byte at
  // a time, so that `?B0001.D` reads a few names, not the folder.
  const std::size_t start_wild = first_wild == 0 ? 1 : 0;
  const std::size_t fixed_end =
      start_wild == 0 ? first_wild
                      : std::min(wanted.find('?', 1), kTemplateSize);
  const ShortSet& names = short_names_;
  ShortSet::Place it;
  while (!names.AtEnd(it)) {
    ShortEntry low{};
    low.key.fill('\0');
    if (start_wild != 0) low.key[0] = names.At(it).key[0];
    std::copy(wanted.begin() + static_cast<std::ptrdiff_t>(start_wild),
              wanted.begin() + static_cast<std::ptrdiff_t>(fixed_end),
              low.key.begin() + static_cast<std::ptrdiff_t>(start_wild));
    const auto same_start = [&](const ShortEntry& e) {
      return std::equal(e.key.begin(),
                        e.key.begin() + static_cast<std::ptrdiff_t>(fixed_end),
                        low.key.begin());
    };
    for (it = names.LowerBound(low); !names.AtEnd(it) && same_start(names.At(it));
         names.Next(&it)) {
      if (FitsWanted(names.At(it).key, wanted)) {
        out.push_back(names.At(it).Name());
      }
    }
    if (start_wild == 0) break;
    // On to the next first byte.
    const auto byte = static_cast<unsigned char>(low.key[0]);
    if (byte == 0xFF) break;
    ShortEntry next{};
    next.key.fill('\0');
    next.key[0] = static_cast<char>(byte + 1);
    it = names.LowerBound(next);
  }
  const auto by_name = [](const ShortName& a, const ShortName& b) {
    return a.View() < b.View();
  };
  // Template order is name order but for names holding a byte below the
  // dot: a big folder mostly comes sorted already.
  if (!std::is_sorted(out.begin(), out.end(), by_name)) {
    std::sort(out.begin(), out.end(), by_name);
  }
  return out;
}

void CachedFolder::IndexEntry(RankedIndex& index, const ShortEntry& entry,
                              std::string_view name, bool may_let_go) {
  uint16_t rank = 0;
  if (!FitsWanted(entry.key, index.wanted)) return;
  if (!index.rank(name, &rank)) return;
  if (index.bounded &&
      (rank < index.bound.rank ||
       (rank == index.bound.rank && name >= index.bound.name))) {
    return;
  }
  const RankedRef ref{rank, ShortNameOf(name)};
  const auto at = std::lower_bound(index.refs.begin(), index.refs.end(), ref,
                                   RankedRef::Later);
  if (at != index.refs.end() && !(*at < ref)) return;
  index.refs.insert(at, ref);
  if (!may_let_go || index.refs.size() <= kMostRanked) return;
  // The highest of those let go is the bound.
  const std::size_t gone = index.refs.size() - kRankedKept;
  const RankedRef& highest_gone = index.refs[gone - 1];
  index.bounded = true;
  index.bound.rank = highest_gone.rank;
  index.bound.name = highest_gone.name.Text();
  index.refs.erase(index.refs.begin(),
                   index.refs.begin() + static_cast<std::ptrdiff_t>(gone));
}

void CachedFolder::IndexAll(RankedIndex& index, bool may_let_go) {
  index.refs.clear();
  index.bounded = false;
  if (may_let_go) {
    for (ShortSet::Place at; !short_names_.AtEnd(at); short_names_.Next(&at)) {
      const ShortEntry& entry = short_names_.At(at);
      if (!FitsWanted(entry.key, index.wanted)) continue;
      IndexEntry(index, entry, entry.Name().View(), true);
    }
    return;
  }
  // Every name: gathered, then sorted once, not placed one by one.
  for (ShortSet::Place at; !short_names_.AtEnd(at); short_names_.Next(&at)) {
    const ShortEntry& entry = short_names_.At(at);
    uint16_t rank = 0;
    if (!FitsWanted(entry.key, index.wanted)) continue;
    const ShortName name = entry.Name();
    if (index.rank(name.View(), &rank))
      index.refs.push_back(RankedRef{rank, name});
  }
  std::sort(index.refs.begin(), index.refs.end(), RankedRef::Later);
}

bool CachedFolder::NextRanked(std::string_view wanted, NameRank rank,
                              const RankedPlace* after, RankedPlace* next) {
  auto index =
      std::find_if(ranked_.begin(), ranked_.end(), [&](const RankedIndex& i) {
        return i.wanted == wanted && i.rank == rank;
      });
  if (index == ranked_.end()) {
    ranked_.push_back(RankedIndex{std::string(wanted), rank, {}, false, {}});
    index = std::prev(ranked_.end());
    IndexAll(*index, true);
  }
  // Past every name of a higher rank, and of its rank up to its name: the
  // count of names held that come later in the walk.
  const auto later = [&] {
    const std::vector<RankedRef>& refs = index->refs;
    if (after == nullptr) return refs.size();
    const RankedRef place{after->rank, ShortNameOf(after->name)};
    return static_cast<std::size_t>(
        std::lower_bound(refs.begin(), refs.end(), place, RankedRef::Later) -
        refs.begin());
  };
  std::size_t count = later();
  if (count == 0 && index->bounded) {
    // Below what the index holds: every name, for the rest of the walk.
    IndexAll(*index, false);
    count = later();
  }
  if (count == 0) return false;
  const RankedRef& found = index->refs[count - 1];
  next->rank = found.rank;
  next->name = found.name.Text();
  return true;
}

void CachedFolder::MarkLevel(std::string_view name) {
  levels_.insert(UpperName(name));
}

bool CachedFolder::IsLevel(std::string_view name) const {
  return !levels_.empty() && levels_.count(UpperName(name)) != 0;
}

namespace {

// Lists `dir`, to be kept current from now on when `keep` says so and the
// host can tell its changes.
int ListAndKeep(const std::string& dir, bool keep, Watcher& watcher,
                std::shared_ptr<CachedFolder>* folder) {
  std::shared_ptr<CachedFolder> listed;
  if (const int rc = ListFolder(dir, keep, watcher, &listed); rc != kOk) {
    return rc;
  }
  if (listed->Kept()) {
    listed->SetOthersMark(++watcher.others_clock);
    watcher.uses.erase(dir);
    watcher.MakeRoom();
    watcher.Keep(dir, Watcher::Kept{listed, ++watcher.clock});
    // What happened while it was listed.
    watcher.Drain(true);
  } else if (keep) {
    // No notification here: the folder is listed afresh for each use.
    watcher.uses[dir] = std::numeric_limits<int>::min();
  }
  *folder = std::move(listed);
  return kOk;
}

}  // namespace

bool KeptFolder(const std::string& dir, std::shared_ptr<CachedFolder>* folder) {
  Watcher& watcher = TheWatcher();
  watcher.Drain();
  if (const auto it = watcher.FindKept(dir); it != watcher.folders.end()) {
    it->second.used = ++watcher.clock;
    *folder = it->second.folder;
    return true;
  }
  std::shared_ptr<CachedFolder> listed;
  if (!watcher.CountUse(dir) ||
      ListAndKeep(dir, true, watcher, &listed) != kOk || !listed->Kept()) {
    return false;
  }
  *folder = std::move(listed);
  return true;
}

int CurrentFolder(const std::string& dir,
                  std::shared_ptr<CachedFolder>* folder) {
  if (KeptFolder(dir, folder)) return kOk;
  return ListAndKeep(dir, false, TheWatcher(), folder);
}

void NoteOwnWrite() { ++TheWatcher().generation; }

uint64_t OthersMarkOf(const std::string& dir) {
  std::shared_ptr<CachedFolder> folder;
  return KeptFolder(dir, &folder) ? folder->OthersMark() : 0;
}

uint64_t KeptOthersMark(const std::string& dir, int* wd) {
  Watcher& watcher = TheWatcher();
  const auto it = watcher.FindKept(dir);
  if (it == watcher.folders.end()) return 0;
  *wd = it->second.folder->WatchDescriptor();
  return it->second.folder->OthersMark();
}

void LookAgain() {
  Watcher& watcher = TheWatcher();
  watcher.drained_in_call = false;
  ++watcher.generation;
}

void NoteOwnChange(const std::string& dir, std::string_view name, bool added,
                   bool file) {
  Watcher& watcher = TheWatcher();
  const auto it = watcher.FindKept(dir);
  const int wd =
      it != watcher.folders.end() ? it->second.folder->WatchDescriptor() : -1;
  // A file's name is the same under every path to its folder.
  if (file) {
    ForgetLooks(name, wd);
  } else {
    ++watcher.generation;
  }
  if (it == watcher.folders.end()) return;
  const std::size_t slot = watcher.ApplyName(wd, name, added);
  watcher.NoteOwn(wd, name, added, slot);
}

bool KnownToHaveLeft(const std::string& dir, std::string_view name) {
  Watcher& watcher = TheWatcher();
  const auto holds = [&] {
    const auto it = watcher.FindKept(dir);
    return it == watcher.folders.end() || it->second.folder->Holds(name);
  };
  if (holds()) return false;
  // What the queue did not change is as it was.
  const uint64_t changes = watcher.changes;
  const uint64_t epoch = watcher.epoch;
  watcher.Drain();
  if (watcher.changes == changes && watcher.epoch == epoch) return true;
  return !holds();
}

OneLookAtChanges::OneLookAtChanges() {
  Watcher& watcher = TheWatcher();
  if (watcher.call_depth++ == 0) {
    ++watcher.generation;
    ++watcher.looks;
  }
}

uint64_t LookSerial() {
  const Watcher& watcher = TheWatcher();
  return watcher.call_depth > 0 ? watcher.looks : 0;
}

uint64_t LookGeneration() {
  const Watcher& watcher = TheWatcher();
  return watcher.call_depth > 0 ? watcher.generation : 0;
}

OneLookAtChanges::~OneLookAtChanges() {
  Watcher& watcher = TheWatcher();
  if (--watcher.call_depth == 0) watcher.drained_in_call = false;
}

uint64_t LevelsEpoch() {
  Watcher& watcher = TheWatcher();
  watcher.Drain();
  return watcher.epoch;
}

}  // namespace dos
