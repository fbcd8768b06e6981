/*
 * Replays the converters' passes as plain listings, small reads, renames and writes. A pass opens
 * its folders, lists what it needs once at the start, and then takes the names in sorted order.
 * The FX passes collect their work in batches so that one flush covers many files, while the UUPC
 * passes start a helper process per lookup and read its answer from the working directory. A
 * folder that cannot be listed or a batch whose flush fails ends the pass with false; a single
 * file that does not fit is skipped and stays where it was.
 */
#include "bench/floor_passes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "common/pair_move.h"
#include "fx/fx_outbound_pass.h"

extern char** environ;

namespace {

constexpr char kAnswerFile[] = "TWOUT.TXT";
// tw2fx TOSS's record of the batch of pairs it is moving.
constexpr char kPairRecord[] = "PAIRMOVE.$$$";

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperOf(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}
std::string LowerOf(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// An open folder of the tree; every call on its entries goes through it.
class Folder {
 public:
  explicit Folder(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The folder's one listing, sorted as the converters visit it.
  bool List(std::vector<std::string>* names) const {
    // closedir also closes the descriptor under the stream, so the stream gets a duplicate and fd_
    // stays open for the openat and renameat calls that follow. Both share one read position,
    // which is at the end after this loop: a second List on the same Folder would find nothing.
    const int copy = dup(fd_);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr) return false;
    names->clear();
    while (const dirent* e = readdir(dir)) {
      // Some file systems leave the entry type unset, so unknown ones are kept. "." and ".." may
      // then come along; they drop out at the callers' name checks or when reading them fails.
      if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) {
        names->emplace_back(e->d_name);
      }
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
  }

 private:
  int fd_;
};

// The first block of a small file.
bool ReadSmall(int dir, const std::string& name, std::string* content) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[4096];
  const ssize_t n = read(fd, block, sizeof block);
  close(fd);
  if (n < 0) return false;
  // An empty file is a success with empty content; a longer one is cut at 4096 bytes.
  content->assign(block, static_cast<std::size_t>(n));
  return true;
}

// The status line each move gets, with the time of day as the converters
// show it.
void Status(const std::string& from, const std::string& to) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", local.tm_hour,
                local.tm_min, local.tm_sec);
  const std::string line =
      std::string(stamp) + "Moving " + from + " as " + to + "\n";
  // A status line that cannot be written must not stop the move, so the result is dropped.
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

std::string Extension(const std::string& name) {
  // The first dot counts: "a.b.cmd" has the extension "B.CMD" and is none of the callers' types.
  // Upper case lets them compare with "CMD" or "X" whatever the case on the disk.
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : UpperOf(name.substr(dot + 1));
}

std::string StemOf(const std::string& name) {
  return name.substr(0, name.find('.'));
}

// The rest of the first line whose first two characters are "F " or
// "I ", spaces trimmed; empty when no line names a file.
std::string DataReference(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(0, end);
    // A last line without a newline has end equal to the size, and end + 1 would reach past the
    // text; the min keeps the removal inside it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 2 || (line[0] != 'F' && line[0] != 'I') ||
        line[1] != ' ') {
      continue;
    }
    line.remove_prefix(2);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return std::string(line);
  }
  return {};
}

// The highest job number of a gateway folder's D_ and X_ files.
int HighestJob(const std::vector<std::string>& names) {
  int highest = 0;
  for (const std::string& name : names) {
    // Three characters are the least that hold the letter, the underscore and one digit. From
    // D_0004, X_0007 and X_00A9 the result is 7, since the last is not all digits; a folder
    // without jobs gives 0, so the caller's first job becomes 1.
    if (name.size() < 3 || name[1] != '_' ||
        (Upper(name[0]) != 'D' && Upper(name[0]) != 'X')) {
      continue;
    }
    int value = 0;
    bool digits = true;
    for (char c : name.substr(2)) {
      if (c < '0' || c > '9') digits = false;
      value = value * 10 + (c - '0');
    }
    if (digits && value > highest) highest = value;
  }
  return highest;
}

std::string JobName(char kind, int job) {
  char name[16];
  // Four digits are the least, not the most: 7 gives X_0007 and 12345 gives X_12345. The longest
  // int takes 11 characters, so the name with its ending zero needs 14 of the 16.
  std::snprintf(name, sizeof name, "%c_%04d", kind, job);
  return name;
}

// The gateway's command line with fields 2 and 6 naming the transport's
// file, ended by CR LF.
std::string RebuildLine(std::string_view line, const std::string& name) {
  // Each field keeps the space after it, so copied fields need no separator. With the name 1A.DAT,
  // "S a D.x uucp - b 0666" splits into six fields and the rest "0666", and becomes "S 1A.DAT D.x
  // uucp - 1A.DAT 0666". The fields are views, so the text behind `line` must outlive the call.
  std::vector<std::string_view> fields;
  while (fields.size() < 6) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) break;
    fields.push_back(line.substr(0, space + 1));
    line.remove_prefix(space + 1);
  }
  // A line with fewer than six spaces is filled up with empty fields, which keeps the indexes
  // below in range. Its last word is still in `line` and comes out after the second name.
  fields.resize(6);
  fields[1] = {};
  fields[5] = {};
  std::string out(fields[0]);
  out += name + " ";
  for (std::size_t i = 2; i < 5; ++i) out += fields[i];
  out += name + " ";
  out += line;
  out += "\r\n";
  return out;
}

// The first two lines of a command file, without their line ends.
bool TwoLines(std::string_view text, std::string_view* first,
              std::string_view* second) {
  // The first line must end in a newline, while the second may run to the end of the text or be
  // empty. Both results point into `text`, which the caller must keep unchanged while it uses
  // them.
  const std::size_t end1 = text.find('\n');
  if (end1 == std::string_view::npos) return false;
  const std::size_t end2 = text.find('\n', end1 + 1);
  *first = text.substr(0, end1);
  *second = text.substr(end1 + 1, end2 == std::string_view::npos
                                      ? std::string_view::npos
                                      : end2 - end1 - 1);
  for (std::string_view* line : {first, second}) {
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  }
  return true;
}

// What a new file gets once it is written, before it is closed.
enum class Written {
  kLeft,
  kWriteBackStarted,  // as tw2fx starts its command files' write-back
  kFlushed,
};

bool WriteNewFile(int dir, const std::string& name, const std::string& bytes,
                  Written then) {
  // O_EXCL makes an existing name a failure instead of overwriting that file. A short write fails
  // as well, and the file created stays in the folder; FloorFxScan unlinks it.
  const int fd =
      openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) ==
            static_cast<ssize_t>(bytes.size());
  if (ok && then == Written::kFlushed) ok = fsync(fd) == 0;
  if (ok && then == Written::kWriteBackStarted) {
    // This only starts the write-back of the whole file and does not wait. The result can be
    // ignored because FlushFiles later waits for the same file and reports its errors.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // close stands first so that it runs even when the write has failed.
  return close(fd) == 0 && ok;
}

// A command file under its unfinished name, and the gateway's file it
// replaces.
struct Unfinished {
  std::string unfinished;
  std::string target;
  // This name is in the gateway's folder; the two above are in the transport's.
  std::string source;
};

// Looks for a jbd2 entry of the folder's own device, found by its number: if the link
// /sys/dev/block/8:1 ends in /sda1, the entry is /proc/fs/jbd2/sda1-8. A step that fails gives
// false, which sends the callers to the explicit flushes instead of relying on an order nobody
// confirmed.
bool JournalOrders(int dir) {
  struct statfs fs {};
  struct stat st {};
  if (fstatfs(dir, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC ||
      fstat(dir, &st) != 0) {
    return false;
  }
  char link[64];
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(st.st_dev),
                minor(st.st_dev));
  char target[4096];
  // readlink adds no ending zero, so the string below is built from the length n.
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string path(target, static_cast<std::size_t>(n));
  const std::string journal =
      "/proc/fs/jbd2/" + path.substr(path.rfind('/') + 1) + "-8";
  return access(journal.c_str(), F_OK) == 0;
}

// Puts the data of the named files of a folder on the disk, their
// write-back started together: awaited only, where the journal keeps the
// order (kBatchFiles there), else flushed each.
// A RAM disk's files are not flushed, as the programs do not flush them.
bool FlushFiles(int dir, const std::vector<std::string>& names, Flush flush) {
  struct statfs fs {};
  if (flush == Flush::kBatchFiles && fstatfs(dir, &fs) == 0 &&
      (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)) {
    return true;
  }
  const bool awaited = flush == Flush::kBatchFiles && JournalOrders(dir);
  std::vector<int> fds;
  for (const std::string& name : names) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Write-back is started on all the files before the loop below waits for the first, so the
    // disk can work on them together. The price is one open descriptor per file until that loop is
    // through.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
  }
  bool ok = true;
  for (const int fd : fds) {
    // The flush stands before "&& ok": after one failure the other files are still flushed, and
    // the result stays false.
    ok = (awaited ? sync_file_range(fd, 0, 0,
                                    SYNC_FILE_RANGE_WAIT_BEFORE |
                                        SYNC_FILE_RANGE_WRITE |
                                        SYNC_FILE_RANGE_WAIT_AFTER) == 0
                  : fdatasync(fd) == 0) &&
         ok;
    close(fd);
  }
  return ok;
}

// Names the batch's command files once one flush has put them on the disk,
// and deletes the gateway's files once one more has put the names there,
// or, `in_order` (kBatchFiles where the journal keeps the order), at once,
// the folders flushed when the pass is done. `moved` holds the data and
// execute files moved since the last batch.
bool HandOver(int gateway, int transport, std::vector<Unfinished>* batch,
              Flush flush, bool in_order, std::vector<std::string>* moved) {
  // FloorFxScan calls once more at its end, and this makes that call free when the last batch was
  // just full.
  if (batch->empty()) return true;
  const bool flushed = flush != Flush::kNone && !in_order;
  if (flush == Flush::kBatch && syncfs(transport) != 0) return false;
  if (flush == Flush::kBatchFiles || flush == Flush::kEachFile) {
    // The contents must be on the disk before the renames, so the command files are flushed under
    // their unfinished names. If the flush fails, the return comes before the first rename and the
    // gateway still has each command file of this batch.
    for (const Unfinished& file : *batch) moved->push_back(file.unfinished);
    if (!FlushFiles(transport, *moved, flush)) return false;
  }
  moved->clear();
  std::vector<const std::string*> handed_over;
  for (const Unfinished& file : *batch) {
    if (renameat(transport, file.unfinished.c_str(), transport,
                 file.target.c_str()) != 0) {
      // The new copy goes and its source is left out of `handed_over`, so the gateway's file
      // remains and the command is not lost.
      unlinkat(transport, file.unfinished.c_str(), 0);
    } else {
      handed_over.push_back(&file.source);
    }
  }
  // The sources may go only after the new names are on the disk; the other way round, a crash in
  // between could leave neither. If the fsync fails they stay. Without flushes, or `in_order`,
  // there is no fsync here and they go at once.
  if (!handed_over.empty() && (!flushed || fsync(transport) == 0)) {
    for (const std::string* source : handed_over) {
      unlinkat(gateway, source->c_str(), 0);
    }
  }
  // `handed_over` points at strings inside the batch, so the batch is cleared last.
  batch->clear();
  return true;
}

// True means that the program was started and reaped. Its exit status is not looked at, so
// AskHelper judges a lookup by the answer file alone.
bool SpawnAndWait(const char* program, char* const argv[]) {
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Where UUPC keeps `uucp_name`, as UUPC_SYS.EXE answers through COMMAND.COM:
// the helper's first line, "/" between levels; false for no answer.
bool AskHelper(const FloorRun& run, const std::string& uucp_name,
               std::string* answer) {
  const std::string command = run.bin_dir + "/COMMAND.COM";
  // tw2uupc names its helper by its DOS path: Z: is the host root.
  std::string helper = "Z:" + run.bin_dir + "/UUPC_SYS.EXE";
  // For a bin_dir of /opt/bin the helper becomes Z:\opt\bin\UUPC_SYS.EXE.
  std::replace(helper.begin(), helper.end(), '/', '\\');
  std::vector<std::string> words = {command, "/C",     helper, "2",
                                    "gwnode", "hubsys", "nulo"};
  std::string_view rest = uucp_name;
  while (!rest.empty()) {
    // Splits the name at spaces into separate arguments. A run of spaces adds no empty word: "a
    // b" gives "a" and "b".
    const std::size_t space = rest.find(' ');
    if (space != 0) words.emplace_back(rest.substr(0, space));
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  // These pointers lead into the strings of `words`, so they are taken only once it has stopped
  // growing; a later insertion could move the strings.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (!SpawnAndWait(command.c_str(), argv.data())) return false;

  std::string text;
  if (!ReadSmall(AT_FDCWD, kAnswerFile, &text)) return false;
  // Removed at once, so that a later lookup whose helper writes nothing fails at the read above
  // instead of taking this answer for its own.
  unlink(kAnswerFile);
  // Ends the answer at the first CR or 0x1A, or keeps it whole when there is neither.
  // "hubsys\D\A1" followed by CR LF becomes "hubsys/D/A1".
  text = text.substr(0, text.find_first_of("\r\x1a"));
  std::replace(text.begin(), text.end(), '\\', '/');
  *answer = text;
  return true;
}

// Creates the missing folders above a host path.
void MakeParents(const std::string& path) {
  // The search starts at 1 to pass over the leading slash: "/a/b/c" makes /a and /a/b and leaves
  // the last part to the caller. A folder that already exists makes mkdir fail, which is expected
  // and ignored.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
}

}  // namespace

bool JournalKeepsOrder(const std::string& folder) {
  const Folder dir(folder);
  return dir && JournalOrders(dir.fd());
}

// Joins each execute file with the data file its text names, gives both the next free job number
// and moves them in batches. The numbers go on from one listing of the gateway's folder, so
// nothing else may add jobs there during the pass.
bool FloorFxToss(const FloorRun& run) {
  const Folder transport(run.root + "/FX/SPOOL/NEIGHBR");
  const Folder gateway(run.root + "/GATE/SPOOL/NEIGHBR");
  std::vector<std::string> names;
  std::vector<std::string> numbered;
  if (!transport || !gateway || !transport.List(&names) ||
      !gateway.List(&numbered)) {
    return false;
  }
  int job = HighestJob(numbered);
  // "?B00001.D" finds the first data file, in listing order, whose name
  // after its first character is B00001.D.
  std::map<std::string, std::string> data_files;
  for (const std::string& name : names) {
    if (Extension(name) == "D" && !name.empty()) {
      data_files.emplace(UpperOf(name.substr(1)), name);
    }
  }
  const std::string from_dir = "C:\\FX\\SPOOL\\NEIGHBR\\";
  const std::string to_dir = "C:\\GATE\\SPOOL\\NEIGHBR\\";
  const bool recorded = run.flush == Flush::kPairRecord;
  // As tw2fx there: the record's write-back awaited before the moves, its
  // deletion after them unflushed, and the folder flushed at the end.
  const bool ordered = recorded && JournalOrders(gateway.fd());
  // The pairs of a batch: execute file, data file, number.
  struct Pair {
    std::string execute;
    std::string data;
    int job;
  };
  std::vector<Pair> batch;
  // The record is written before the first rename and deleted after the last, so that it names
  // both ends of each move while the batch is under way. The last call of the pass may find the
  // batch empty; with kPairRecord it then still writes and deletes a record that holds only END.
  const auto move_batch = [&] {
    std::string record;
    for (const Pair& pair : batch) {
      record += from_dir + pair.execute + "\r\n" + to_dir +
                JobName('X', pair.job) + "\r\n\r\n" + from_dir + pair.data +
                "\r\n" + to_dir + JobName('D', pair.job) + "\r\n\r\n";
    }
    if (recorded &&
        (!WriteNewFile(gateway.fd(), kPairRecord, record + "END\r\n",
                       ordered ? Written::kLeft : Written::kFlushed) ||
         !(ordered ? FlushFiles(gateway.fd(), {kPairRecord}, Flush::kBatchFiles)
                   : fsync(gateway.fd()) == 0))) {
      return false;
    }
    for (const Pair& pair : batch) {
      const std::string execute_target = JobName('X', pair.job);
      const std::string data_target = JobName('D', pair.job);
      Status(from_dir + pair.execute, to_dir + execute_target);
      renameat(transport.fd(), pair.execute.c_str(), gateway.fd(),
               execute_target.c_str());
      Status(from_dir + pair.data, to_dir + data_target);
      renameat(transport.fd(), pair.data.c_str(), gateway.fd(),
               data_target.c_str());
    }
    batch.clear();
    // Where the journal does not keep the order, the folder is flushed first, so that the record's
    // deletion cannot reach the disk ahead of the new names it vouches for.
    return !recorded || ((ordered || fsync(gateway.fd()) == 0) &&
                         unlinkat(gateway.fd(), kPairRecord, 0) == 0);
  };
  for (const std::string& name : names) {
    if (Extension(name) != "X") continue;
    std::string text;
    if (!ReadSmall(transport.fd(), name, &text)) continue;
    std::string reference = DataReference(text);
    const std::size_t system = UpperOf(reference).find("NEIGHBR");
    // 7 is the length of NEIGHBR. "D.neighbrB00002" is cut to "B00002", and with ".D" added it
    // finds the entry of QB00002.D. A reference without the system's name is looked up as it
    // stands.
    if (system != std::string::npos) reference.erase(0, system + 7);
    const auto data = data_files.find(UpperOf(reference) + ".D");
    if (reference.empty() || data == data_files.end()) continue;
    // The number is taken only here, so execute files skipped above leave no gap.
    batch.push_back({name, data->second, ++job});
    // Each data file serves one pair: a second execute file that names it finds nothing and is
    // skipped.
    data_files.erase(data);
    if (batch.size() == kPairBatchSize && !move_batch()) return false;
  }
  return move_batch() && (!ordered || fsync(gateway.fd()) == 0);
}

// Data and execute files are renamed straight across, while a command file is written anew under a
// .$$$ name and waits in the batch for HandOver to name it and delete the original.
bool FloorFxScan(const FloorRun& run) {
  const Folder gateway(run.root + "/GATE/SPOOL/GWNODE");
  const Folder transport(run.root + "/FX/SPOOL/NEIGHBR");
  std::vector<std::string> names;
  if (!gateway || !transport || !gateway.List(&names)) return false;
  const std::string from_dir = "C:\\GATE\\SPOOL\\GWNODE\\";
  const std::string to_dir = "C:\\FX\\SPOOL\\NEIGHBR\\";
  // Without the flushes each command file is named at once.
  const std::size_t batch_size =
      run.flush == Flush::kNone ? 1 : kCommandBatchSize;
  std::vector<Unfinished> batch;
  std::vector<std::string> moved;
  const bool own_files =
      run.flush == Flush::kBatchFiles || run.flush == Flush::kEachFile;
  const bool in_order =
      run.flush == Flush::kBatchFiles && JournalOrders(transport.fd());
  for (const std::string& name : names) {
    const std::string extension = Extension(name);
    if (extension != "CMD" && extension != "DAT" && extension != "XQT") {
      continue;
    }
    const std::string stem_name = StemOf(name);
    // The first character gives way to "1": 0a000002.CMD becomes 1A000002.CMD. The test for an
    // empty stem is needed because substr(1) throws on an empty string.
    const std::string stem =
        "1" + UpperOf(stem_name.empty() ? stem_name : stem_name.substr(1));
    const std::string target = stem + "." + extension;
    if (extension != "CMD") {
      Status(from_dir + name, to_dir + target);
      if (renameat(gateway.fd(), name.c_str(), transport.fd(),
                   target.c_str()) == 0 &&
          own_files) {
        // Only files that really moved are noted, and only in the modes where HandOver flushes
        // file by file; the others never read this list.
        moved.push_back(target);
      }
      continue;
    }
    std::string text;
    std::string_view data_request;
    std::string_view execute_request;
    // A command file that cannot be read or has no complete first line stays in the gateway's
    // folder. The two requests are views into `text`, which must not change before RebuildLine has
    // used them.
    if (!ReadSmall(gateway.fd(), name, &text) ||
        !TwoLines(text, &data_request, &execute_request)) {
      continue;
    }
    const std::string unfinished = stem + ".$$$";
    Status(from_dir + name, to_dir + target);
    if (!WriteNewFile(transport.fd(), unfinished,
                      RebuildLine(data_request, stem + ".DAT") +
                          RebuildLine(execute_request, stem + ".XQT"),
                      own_files ? Written::kWriteBackStarted
                                : Written::kLeft)) {
      unlinkat(transport.fd(), unfinished.c_str(), 0);
      continue;
    }
    batch.push_back({unfinished, target, name});
    if (batch.size() == batch_size &&
        !HandOver(gateway.fd(), transport.fd(), &batch, run.flush, in_order,
                  &moved)) {
      return false;
    }
  }
  // The last batch is usually not full and is handed over here. With `in_order` the transport's
  // folder is flushed before the gateway's, so the new names are down before the deletions are
  // forced out.
  return HandOver(gateway.fd(), transport.fd(), &batch, run.flush, in_order,
                  &moved) &&
         (!in_order ||
          (fsync(transport.fd()) == 0 && fsync(gateway.fd()) == 0));
}

bool FloorUupcToss(const FloorRun& run) {
  const std::string spool = run.root + "/UUPC/SPOOL/";
  const Folder inbound(spool + "hubsys/X");
  const Folder gateway(run.root + "/GATE/SPOOL/HUBSYS");
  std::vector<std::string> names;
  std::vector<std::string> numbered;
  if (!inbound || !gateway || !inbound.List(&names) ||
      !gateway.List(&numbered)) {
    return false;
  }
  int job = HighestJob(numbered);
  const std::string from_dir = "C:\\UUPC\\SPOOL\\HUBSYS\\X\\";
  const std::string to_dir = "C:\\GATE\\SPOOL\\HUBSYS\\";
  for (const std::string& name : names) {
    std::string text;
    if (!ReadSmall(inbound.fd(), name, &text)) continue;
    const std::string uucp_name = DataReference(text);
    std::string answer;
    if (uucp_name.empty() || !AskHelper(run, uucp_name, &answer)) continue;
    // The target name needs the number before the move, so a failed move gives it back. If the
    // second of three jobs fails, the third becomes number 2, and the execute file of the failed
    // one stays in place.
    ++job;
    const std::string data_target = JobName('D', job);
    const std::string execute_target = JobName('X', job);
    std::string answer_dos = answer;
    std::replace(answer_dos.begin(), answer_dos.end(), '/', '\\');
    Status("C:\\UUPC\\SPOOL\\" + answer_dos, to_dir + data_target);
    if (renameat(AT_FDCWD, (spool + answer).c_str(), gateway.fd(),
                 data_target.c_str()) != 0) {
      --job;
      continue;
    }
    // Lower case is for the status line only; the rename needs the name as it is on the disk.
    Status(from_dir + LowerOf(name), to_dir + execute_target);
    renameat(inbound.fd(), name.c_str(), gateway.fd(), execute_target.c_str());
  }
  return true;
}

bool FloorUupcScan(const FloorRun& run) {
  const std::string spool = run.root + "/UUPC/SPOOL/";
  const Folder gateway(run.root + "/GATE/SPOOL/GWNODE");
  std::vector<std::string> names;
  if (!gateway || !gateway.List(&names)) return false;
  const std::string from_dir = "C:\\GATE\\SPOOL\\GWNODE\\";
  for (const std::string& name : names) {
    const std::string extension = Extension(name);
    if (extension != "CMD" && extension != "DAT" && extension != "XQT") {
      continue;
    }
    // The extension is one of three with three letters each, so the name has at least four
    // characters and the subtraction cannot wrap.
    std::string uucp = LowerOf(name.substr(0, name.size() - 4));
    // Builds the UUCP name from the DOS name. 1A000002.XQT goes from "1a000002" to "1A000002",
    // "A000002", "A00000r" and "D.A00000r", and ends as "D.gwnodeA00000r"; 1A000002.CMD ends as
    // "C.gwnodeA000002". Without the leading "1" the letter stays small: 0a000002.DAT gives
    // "D.gwnodea000002".
    if (uucp.size() >= 2 && uucp[0] == '1') uucp[1] = Upper(uucp[1]);
    if (!uucp.empty()) uucp.erase(0, 1);
    if (extension == "XQT" && !uucp.empty()) uucp.back() = 'r';
    uucp = (extension == "CMD" ? "C." : "D.") + uucp;
    uucp.insert(2, "gwnode");
    std::string answer;
    // An answer that ends in a slash names a folder and no file, so there is nothing to rename to
    // and the file stays.
    if (!AskHelper(run, uucp, &answer) || answer.empty() ||
        answer.back() == '/') {
      continue;
    }
    std::string answer_dos = answer;
    std::replace(answer_dos.begin(), answer_dos.end(), '/', '\\');
    Status(from_dir + name, "C:\\UUPC\\SPOOL\\" + answer_dos);
    const std::string target = spool + answer;
    // Folders are made only after a rename has failed for want of one, so the usual move costs a
    // single call. No other call may come between the rename and the errno test.
    if (renameat(gateway.fd(), name.c_str(), AT_FDCWD, target.c_str()) != 0 &&
        errno == ENOENT) {
      MakeParents(target);
      renameat(gateway.fd(), name.c_str(), AT_FDCWD, target.c_str());
    }
  }
  return true;
}

bool SpawnPairs(long lookups) {
  char program[] = "/bin/true";
  char* const argv[] = {program, nullptr};
  // Each start is reaped before the next, so the time taken is the sum of them: 5 lookups make 10
  // starts one after another.
  for (long i = 0; i < 2 * lookups; ++i) {
    if (!SpawnAndWait(program, argv)) return false;
  }
  return true;
}
