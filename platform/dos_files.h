// DOS file services over the host file system: drive letters map onto host
// folders (TWDRIVE_<letter>), "\" paths resolve without regard to case, and
// listings show only valid 8.3 names with DOS attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_drives.h"

namespace dos {

enum Attribute : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
  kAnyFile = 0x3F,
};

// Access and sharing bits of an open mode, as DOS function 3Dh takes them.
enum OpenMode : uint8_t {
  kOpenRead = 0x00,
  kOpenWrite = 0x01,
  kOpenReadWrite = 0x02,
  kDenyAll = 0x10,
  kDenyWrite = 0x20,
  kDenyRead = 0x30,
  kDenyNone = 0x40,
};

// One entry a search has found.
struct DirEntry {
  std::string name;  // 8.3 name as the host spells it, at most 12 bytes
  uint32_t size = 0;
  uint8_t attr = 0;
  // Seconds since it was last written, as the search found it; -1 where
  // the host does not tell.
  int64_t age_seconds = -1;
};

// What a backend keeps of a search in progress (a folder and the names still
// to visit, or a host search handle).
struct SearchState;

// While one lives, the layer learns of other programs' changes once, at its
// first call, instead of at each call: a step made of several calls (a move
// found by a search, a search for the next job number) costs one look. What
// happened before it began is known to every call in it, as are our own
// changes; what others do meanwhile waits for the next look. Scopes nest.
class OneLookAtChanges {
 public:
  OneLookAtChanges();
  ~OneLookAtChanges();
  OneLookAtChanges(const OneLookAtChanges&) = delete;
  OneLookAtChanges& operator=(const OneLookAtChanges&) = delete;
};

// A mark of what other programs did to the names in the DOS folder `folder`
// (ending in "\"): while two marks of it are the same, every entry that came
// into it or left it in between did so through our own calls. 0 where the
// host does not tell (a folder whose changes it does not report, and every
// folder on Windows): two zeros say nothing.
uint64_t OthersChanges(std::string_view folder);

// A directory search in progress. FindFirst takes a snapshot of the matching
// names, so each name is visited once even while files leave the folder.
struct Search {
  Search();
  ~Search();
  Search(Search&&) noexcept;
  Search& operator=(Search&&) noexcept;

  DirEntry found;  // valid after a result of 0
  std::unique_ptr<SearchState> state;
};

// Finds the first entry matching `pattern` (wildcards in the last level
// only). `attr` selects which hidden, system and directory entries are
// shown as well as ordinary files. Returns 0, 18 (no more files), 3 (path
// not found) or 15 (invalid drive), or the error (5, 100) that kept the
// folder from being read: a folder that cannot be read is never empty.
// Only regular files and folders are entries; a link to a file, a FIFO, a
// socket or a device is never shown.
int FindFirst(std::string_view pattern, uint8_t attr, Search* search);
// How a ranked search orders names: true, with the name's rank, for a name
// it visits.
using NameRank = bool (*)(std::string_view name, uint16_t* rank);
// Like FindFirst, but visits the matching names that `rank` ranks from the
// highest rank down (names of one rank in byte order), each as the folder
// is at that step, and every entry among them: hidden and system files and
// folders too. Only the names visited are looked at, so the first answer
// costs what it finds, not what the folder holds; and only `found.name` is
// given, with `found.attr` saying whether it is a folder (kDirectory), so
// that no entry's stored attributes need be read.
int FindFirstRanked(std::string_view pattern, NameRank rank, Search* search);
// 0, 18, or the error that kept an entry from being looked at.
int FindNext(Search* search);

// An open file. The handle is the backend's own (a descriptor on POSIX, a
// HANDLE on Windows, both fit); a plain value, so that a record holding a
// File can be written out and read back byte for byte.
constexpr std::intptr_t kNoHandle = -1;
struct File {
  std::intptr_t handle = kNoHandle;
  bool written = false;  // something was written through this handle
  // Opened denying all, with a lease that tells of other programs' opens.
  bool leased = false;
};
inline bool IsOpen(const File& file) { return file.handle != kNoHandle; }

// Opens an existing file. `mode` holds the access bits and the sharing bits.
// Mode 18 (read-write, deny all) fails with 5 for a read-only file or one
// another process holds open. Only a regular file opens, never through a
// link, and never one that would make the open wait.
int OpenFile(std::string_view name, uint8_t mode, File* file);
// Whether another program has asked to open the file since this program
// opened it denying all: its open waits until this one is closed. Checked
// before acting on what was read, so that the one who asked gets the file
// where it lies. False for any other open, and where the host cannot tell.
bool WantedElsewhere(const File& file);
// The program's default open mode (2, read-write, at start), used by opens
// that name no mode of their own.
uint8_t DefaultOpenMode();
void SetDefaultOpenMode(uint8_t mode);
// Creates (or truncates) a file for reading and writing with `attr` (DOS
// "create file"; named so that no host header's macro can take the name).
int MakeFile(std::string_view name, uint8_t attr, File* file);
// Creates a file that is not there yet (DOS "create new file"): 80 when any
// entry holds the name, whether the DOS view shows it or not.
int MakeNewFile(std::string_view name, uint8_t attr, File* file);
// Creates the file `name`, or takes over the one there, for reading and
// writing with `attr`, as this process's own: until it is closed no other
// call of this kind has it, and one that finds it held waits up to
// `wait_ms` milliseconds for it. Only once it is held is the file cut to
// nothing, so a file another run is still using is never emptied; a file
// its holder erased meanwhile is made anew. 0; 33 when another process
// still holds it after the wait; else what MakeFile gives.
int TakeOverFile(std::string_view name, uint8_t attr, int wait_ms, File* file);
int ReadFile(File* file, void* buffer, std::size_t count, std::size_t* got);
int WriteFile(File* file, const void* data, std::size_t count,
              std::size_t* written);
// Moves the file pointer to `offset` from the start.
int SeekFile(File* file, int64_t offset);
// Puts what was written to the file on the disk (DOS "commit file").
int CommitFile(File* file);
// Sets what was written to the file on its way to the disk without waiting
// for it, so that a CommitFiles of it later finds the work mostly done.
// Only a head start: nothing is promised, and no error is told.
void StartWriteBack(File* file);
// Sets `*at_end` when the read position has reached the file's size.
int AtEndOfFile(File* file, bool* at_end);
// Duplicates the handle into `*copy` (a second open of the same file).
int DuplicateFile(const File& file, File* copy);
// A failed close is a write error (101) only for a file written to; for
// one only read it is a read error (100).
int CloseFile(File* file);

// A rename of a file hands it to whoever looks for it in its new place,
// so no file moves while another program holds it open: the renames below
// give 32 (sharing violation) for such a file, and it stays. Where the
// host cannot tell whether another program holds a file open, one whose
// last change is more recent than the settle time (TWSETTLE_SECONDS) is
// taken as still being written, with the same 32. Why the last 32 came:
enum class HeldBy : uint8_t {
  kOpen,          // another program has it open, or asked to open it
  kRecentChange,  // no open can be seen there, and it changed recently
};
HeldBy LastHeldBy();
// 32 when a rename of the file `name` would find it held so now; else 0
// (also for a name that leads to no file: the move itself tells of that).
// A job of several files asks it of each before the first moves.
int HeldElsewhere(std::string_view name);

// Renames within a drive: 17 across drives, 5 when the target exists.
int RenameFile(std::string_view from, std::string_view to);
// Renames within a drive over a file that may have the name already, in
// one step: no moment finds the target's name empty, and a source that has
// gone leaves the target as it was (2). A target that is there must be an
// ordinary file the DOS view shows, neither read-only, hidden, system nor a
// directory, else 5; 17 across drives.
int ReplaceFile(std::string_view from, std::string_view to);
// One move, as MoveFiles makes it, of the file that a search for ordinary
// files (attribute 0) finds under `from`, a valid 8.3 name: each name is
// looked up once. 2 where that search finds none (nothing there, a hidden
// or system file, a folder, or its folder missing or unreadable), before
// anything else. A `to` that is empty, ends in "\" or is a bare drive
// names the folder the file goes into under its name as the host spells
// it, as RenameFile gives it. A `to` that names a file (an 8.3 name, else
// 3) is taken over with `replace` as ReplaceFile does; without it the
// target is looked at first, as a search for it would be: its folder's
// error (3, 15, or what kept it from being read), or 5 where any entry
// holds the name, comes before 17 across drives.
int MoveOneFile(std::string_view from, std::string_view to, bool replace);
// Deletes a file: 5 for a read-only file or a directory.
int EraseFile(std::string_view name);
int GetAttributes(std::string_view name, uint8_t* attr);
int SetAttributes(std::string_view name, uint8_t attr);
int MakeDirectory(std::string_view name);
// Puts the folder's entries on the disk, so that the names its files were
// given or lost there outlast a crash.
int CommitDirectory(std::string_view name);
// Puts the data of the named files on the disk ahead of anything done on
// their file system afterwards: a rename made after it never outlasts a
// crash without their data, and once CommitDirectory has put the renamed
// names on the disk, the data is there too. Where the host can, the
// write-back of all of them is started before the first is waited for,
// so that the disk takes them in one stream; each is then flushed as a
// CommitFile would, unless the file system's journal itself keeps that
// order (ext4's), where waiting for the write-back is enough. It waits
// for nothing another program wrote (a flush of the whole file system
// would wait for all of that, and report its write errors as ours). A
// name no longer there is passed over: another program took the file,
// and it is no longer ours to keep. So are the files of a RAM disk, which
// keeps nothing across a restart for a flush to keep. The first failure
// gives its code, after the rest were flushed.
int CommitFiles(const std::vector<std::string_view>& names);
// Whether what is done on the folder's file system reaches the disk in the
// order it was done, so that a crash keeps everything up to some point and
// nothing after it: ext4 with its journal inside, whose commits go in
// order and each take every change since the one before. There a step
// that must never outlast a crash without the steps before it (deleting a
// file once the renames it waits for are made) needs no flush between
// them; only the data that a later rename names still has to go ahead,
// through CommitFiles.
bool KeepsOrder(std::string_view dir);
// Whether a move from another folder into `dir` is made in two steps: the
// file takes its new name, the folder is flushed, and only then does the
// old name go, so that a crash leaves the file in one folder or both. So
// it is where the disk may take the source's folder before the target's
// (ext2, ext3 and ext4 without a journal, and any file system not known to
// keep a rename whole); a file system that gives a file no second name
// (FAT) takes the rename, the target's folder flushed at once after it. A
// rename that replaces a file, and one into the same folder, stay one step.
bool MovesInTwoSteps(std::string_view dir);
// Whether two existing folders on one drive lie on one file system that is
// reached through two mounts: bind mounts of it, such as those a sandbox
// makes of each path it leaves writable. A rename crosses no mount, so
// SameFileSystem says no for them all the same.
bool OneFileSystemTwoMounts(std::string_view dir_a, std::string_view dir_b);

}  // namespace dos
