// What the layer knows of the host folders a run works in: the names each
// holds, listed once and then kept current from the kernel's change
// notification (inotify), so that a lookup or a search costs what it finds,
// not what the folder holds. Our own renames come back the same way. The
// kernel queues an event inside the call that made the change, and the
// queue is drained before each use, so a name that another program made,
// renamed or removed before our call began is known to that call. Where no
// notification can be had (a network or FUSE file system, no watch left, an
// overflowed queue, a lost watch) a folder is listed afresh for each use,
// and so it is for the first uses of each folder, which a look at a name
// spelled as it is often spares.
//
// Only names are kept: whether an entry is a file, a folder or something
// the view does not show, and its attributes, are read when it is used.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace dos {

class CachedFolder {
 public:
  CachedFolder(std::string path, int fd);
  ~CachedFolder();
  CachedFolder(const CachedFolder&) = delete;
  CachedFolder& operator=(const CachedFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The folder, open, for calls relative to it.
  int Fd() const { return fd_; }
  // Kept current by notification; false for a listing made for one use.
  bool Kept() const { return wd_ >= 0; }

  // Host names equal to `name` but for ASCII case: `name` itself first
  // when the folder holds it, then the others in byte order. Into
  // `*variants`, whose room a caller that looks up name after name keeps.
  // `short_name` says whether `name` is a valid 8.3 name.
  void CaseVariants(std::string_view name, bool short_name,
                    std::vector<std::string>* variants) const;
  // Whether the folder holds the valid 8.3 name `name` as spelled.
  bool Holds(std::string_view name) const;
  // The folder's owner and group, false when they cannot be learned. A
  // kept folder asks once, until the kernel says its attributes changed.
  bool Owner(uid_t* uid, gid_t* gid);
  void ForgetOwner() { owner_known_ = false; }
  // A valid 8.3 name, held in a few bytes: a search of a big folder keeps
  // thousands of them.
  struct ShortName {
    std::array<char, 12> bytes;
    uint8_t size;
    std::string Text() const { return {bytes.data(), size}; }
    std::string_view View() const { return {bytes.data(), size}; }
  };
  // The valid 8.3 names whose template fits the pattern template `wanted`,
  // in byte order.
  std::deque<ShortName> Matching(std::string_view wanted) const;
  // The ranked name after `*after` (from the top when null): falling rank,
  // names of one rank in byte order. False when there is none.
  struct RankedPlace {
    uint16_t rank = 0;
    std::string name;
  };
  bool NextRanked(std::string_view wanted, NameRank rank,
                  const RankedPlace* after, RankedPlace* next);

  // Remembers that a DOS path's level was resolved through this folder, so
  // that a change of any name of that level forgets what was resolved.
  void MarkLevel(std::string_view name);

  void Add(std::string_view name);
  void Remove(std::string_view name);
  // The names of the folder's first listing, taken in bulk before any use,
  // and then the end of that listing: a batch sorted and merged costs less
  // than names placed one by one, each moving half a chunk.
  void AddListed(std::string_view name);
  void EndListing();
  // Whether a change of `name` concerns a level resolved through here.
  bool IsLevel(std::string_view name) const;
  void Watch(int wd) { wd_ = wd; }
  int WatchDescriptor() const { return wd_; }
  // Changed whenever a change of a name reaches the folder from anyone but
  // us, and for each new listing.
  uint64_t OthersMark() const { return others_mark_; }
  void SetOthersMark(uint64_t mark) { others_mark_ = mark; }

 private:
  // A valid 8.3 name in 14 bytes: its template and which of its bytes are
  // lower-case letters, from which the name itself follows (a name has no
  // blank, and a dot only before a non-empty extension).
  struct ShortEntry {
    std::array<char, 11> key;
    uint16_t lower;  // bit i: byte i of the name is a lower-case letter
    ShortName Name() const;
    // By template, then case variants in the byte order of their names.
    bool operator<(const ShortEntry& other) const;
    bool operator==(const ShortEntry& other) const;
    // The entry of `name` when it is a valid 8.3 name: the check and the
    // entry in one pass.
    static bool Parse(std::string_view name, ShortEntry* entry);
  };
  // The valid 8.3 names, sorted, in chunks of a hundred or so: a folder of a
  // hundred thousand names holds them in a few megabytes, where a node
  // each would take four times that.
  class ShortSet {
   public:
    struct Place {
      std::size_t chunk = 0;
      std::size_t at = 0;
    };
    bool Insert(const ShortEntry& entry);  // false when it was there
    bool Erase(const ShortEntry& entry);   // false when it was not
    // Takes in `sorted`: sorted, each entry once.
    void Merge(const std::vector<ShortEntry>& sorted);
    // Tried first where the last few lookups ended.
    Place LowerBound(const ShortEntry& entry) const;
    bool AtEnd(Place place) const { return place.chunk >= chunks_.size(); }
    const ShortEntry& At(Place place) const {
      return chunks_[place.chunk][place.at];
    }
    void Next(Place* place) const;

   private:
    template <typename Before>
    bool Near(const Before& before, Place* place) const;

    std::vector<std::vector<ShortEntry>> chunks_;
    // Places found last, the latest first, checked before they are used:
    // a search of the next job's files goes back and forth between three.
    mutable std::array<Place, 4> recent_{};
  };
  struct RankedRef {
    uint16_t rank;
    ShortName name;
    bool operator<(const RankedRef& other) const;
    // The order in which a ranked index holds its names: the last of a
    // walk first.
    static bool Later(const RankedRef& a, const RankedRef& b) { return b < a; }
  };
  // The highest ranked names, in order. To stay small it lets go of the
  // lowest; once it has, names at or below the place of the highest let go
  // of are not held, and a walk that gets there indexes the folder anew.
  struct RankedIndex {
    std::string wanted;
    NameRank rank;
    // Sorted from the lowest, so that a name numbered above the others, as
    // a new job's is, goes onto the end, and those let go leave the front.
    std::vector<RankedRef> refs;
    bool bounded = false;
    RankedPlace bound;
  };
  // `name` is the entry's. With `may_let_go`, the index keeps only the
  // highest names.
  void IndexEntry(RankedIndex& index, const ShortEntry& entry,
                  std::string_view name, bool may_let_go);
  void IndexAll(RankedIndex& index, bool may_let_go);
  void MergeListed();

  std::string path_;
  int fd_;
  int wd_ = -1;
  uint64_t others_mark_ = 0;
  bool owner_known_ = false;
  uid_t owner_uid_ = 0;
  gid_t owner_gid_ = 0;
  ShortSet short_names_;
  std::vector<ShortEntry> listed_;  // of the first listing, not merged yet
  std::multimap<std::string, std::string> long_names_;  // by upper case
  std::vector<RankedIndex> ranked_;
  std::set<std::string> levels_;  // upper case
};

// What the drive map remembers of the entries it looked at (drive_map.cc
// keeps it) and the cache takes back as it learns of changes to names.
// Takes back what our renames took along: another program changed a name
// or an entry's attributes in a kept folder.
void ForgetCarriedSeen();
// Takes back the looks remembered at entries called `name`, in any folder
// and in any case, and what was seen of a file so called (LookUpEntry's
// `kind_only`): in the folder watched as `wd`, or in any where it is below 0.
void ForgetLooks(std::string_view name, int wd = -1);

// The state of the existing host folder `dir`, current as of now. Returns
// 0, or the error that kept the folder from being opened or read to its
// end (FolderError): a folder that cannot be read is never empty.
int CurrentFolder(const std::string& dir,
                  std::shared_ptr<CachedFolder>* folder);

// The state of `dir` when it is kept current; otherwise false, and the use
// is counted towards keeping it.
bool KeptFolder(const std::string& dir, std::shared_ptr<CachedFolder>* folder);

// Our own change of the name `name` of the host folder `dir`, made just
// now, learned at once: a later call knows it before the queue is drained
// again. Its event, when it is drained, changes nothing more. `file` says
// the entry is a file, through which no path leads: then only looks at
// that name are taken back, not every look of the present step.
void NoteOwnChange(const std::string& dir, std::string_view name, bool added,
                   bool file = false);

// Whether the kept state of the host folder `dir` says that it does not
// hold `name`: it left (by us, or as the queue of changes says, which is
// drained first, once a call, where the state does not hold the name).
// False where the folder is not kept, where only a look can tell.
bool KnownToHaveLeft(const std::string& dir, std::string_view name);

// Another program of ours has run to its end: what it changed is learned at
// the next call, even within one look at changes.
void LookAgain();

// Our own change of an entry's data, attributes or owner: what was looked
// at before is looked at again.
void NoteOwnWrite();
// The mark of others' changes of the host folder `dir` (see OthersChanges):
// 0 unless its state is kept.
uint64_t OthersMarkOf(const std::string& dir);
// The same, without learning changes or listing a folder not kept, and
// the folder's watch descriptor through `wd`.
uint64_t KeptOthersMark(const std::string& dir, int* wd);

// While a OneLookAtChanges lives, a count that changes with each outermost
// one; 0 outside.
uint64_t LookSerial();

// While a OneLookAtChanges lives, a count that changes whenever a name of a
// kept folder may have changed (as the queue of changes says, or by us but
// for a file's, whose change takes back the looks at that name alone): a
// look at an entry holds while it stays. 0 outside such a scope, where
// every look is made afresh.
uint64_t LookGeneration();

// A count that changes whenever a folder level resolved through a kept
// folder may have changed, or a kept folder was given up: what a DOS path
// was resolved to holds while the count stays. The queue of changes is
// drained first.
uint64_t LevelsEpoch();

}  // namespace dos
