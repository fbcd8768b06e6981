/*
 * Builds the spool tree a benchmark pass starts from, and copies, compares, counts and removes
 * such trees on the host. LayOutTree makes the folders, then the configuration, then the jobs
 * through LayOutJobs; the order matters because PutFile creates files but no folders. CopyTree,
 * RemoveTree, CountFiles and Collect walk a tree by recursion over ListFolder and look at its
 * entries with lstat, so a link inside a tree is not followed. TreeDifferences has Collect load
 * both trees into sorted maps and compares those. Nothing is kept between calls, and a failed step
 * is reported by the return value, with what was already made left in place.
 */
#include "bench/scale_trees.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>

#include "common/gateway_config.h"
#include "tools/uupc_spool_name.h"

namespace {

// The one extended attribute TreeDifferences looks at. CopyAttributes copies whatever attributes a
// file has, but a difference in another one is not reported.
constexpr char kDosAttrib[] = "user.DOSATTRIB";

// The spool roots and system names both converters' trees use.
struct TreeConfig {
  const char* transport_spool;
  const char* local;
  const char* remote;
};
// The system names and spool folders appear again as literals in LayOutTree, LayOutJobs and the
// job files, so a change here has to be made there too.
constexpr TreeConfig kFxConfig{"C:\\FX\\SPOOL\\", "gwnode", "neighbr"};
constexpr TreeConfig kUupcConfig{"C:\\UUPC\\SPOOL\\", "gwnode", "hubsys"};

// The format must take exactly one int. Text beyond 63 characters is cut off, not written past the
// buffer.
std::string Printed(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// write may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest. An interrupted call is repeated; a result of 0 counts as failure, or the loop might never
// end.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// O_EXCL makes an existing file a failure, so two jobs that come out with the same name, or a tree
// laid out twice in one folder, are noticed and not silently overwritten. The umask can still take
// bits away from `mode`.
bool PutFile(const std::string& path, std::string_view content,
             mode_t mode = 0644) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      mode);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, content);
  // close stands first so that the descriptor is released even after a failed write; an error that
  // shows up only on closing counts as well.
  return close(fd) == 0 && written;
}

bool ReadAll(const std::string& path, std::string* content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  content->clear();
  char block[8192];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    content->append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  // The loop ends with n at 0 on end of file and below 0 on a read error, so this tells a whole
  // file from a partly read one.
  return n == 0;
}

// Every level of a relative folder path below root.
bool MakeDirs(const std::string& root, std::string_view relative) {
  // Each turn cuts the path at the next slash: "GATE/SPOOL/GWNODE" makes GATE, then GATE/SPOOL,
  // then the whole path. After the last level `at` is one past the size, which ends the loop.
  // Levels that exist are accepted, since the folder lists share their upper ones. The root itself
  // must already be there.
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t slash = relative.find('/', at);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string path =
        root + "/" + std::string(relative.substr(0, slash));
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    at = slash + 1;
  }
  return true;
}

// Writes the whole fixed-size record, not just the four fields set here. GATE must exist by now.
bool PutConfig(const std::string& root, const TreeConfig& fields) {
  GatewayConfig config;
  SetConfigText(config, kTransportSpoolDirField, fields.transport_spool);
  SetConfigText(config, kGatewaySpoolDirField, "C:\\GATE\\SPOOL\\");
  SetConfigText(config, kLocalSystemNameField, fields.local);
  SetConfigText(config, kRemoteSystemNameField, fields.remote);
  return PutFile(root + "/GATE/TW.CFG",
                 std::string_view(reinterpret_cast<const char*>(config.record),
                                  kConfigRecordSize));
}

std::string Mail(std::string_view from, std::string_view to,
                 std::string_view subject, std::string_view eol) {
  return std::string("From: ") + std::string(from) + std::string(eol) +
         "To: " + std::string(to) + std::string(eol) +
         "Subject: " + std::string(subject) + std::string(eol) +
         std::string(eol) + "Hello." + std::string(eol);
}

// A received FXUUCICO job: the execute file names its data file as the
// sending system spells it.
bool PutFxReceivedJob(const std::string& dir, int index) {
  // Index 0 gives sequence 00001: QB00001.X names D.neighbrB00001, and that file's content is
  // stored as XB00001.D.
  const std::string seq = Printed("%05d", index + 1);
  const std::string data_name = "D.neighbrB" + seq;
  return PutFile(dir + "/QB" + seq + ".X",
                 "U uucp neighbr\nF " + data_name + "\nI " + data_name +
                     "\nC rmail sysop\n") &&
         PutFile(dir + "/XB" + seq + ".D",
                 Mail("sysop@neighbr", "user@gwnode", data_name, "\n"));
}

// A queued gateway job under the gateway's name `stem`, as the gateway
// writes its three files.
bool PutGatewayJob(const std::string& dir, const std::string& stem) {
  // The stem loses its first character here and its first two below: 1A000001 gives
  // D.gwnodeA000001, D.gwnodeX000001 and X.gwnodeX000001. Jobs therefore need stems that differ
  // after the second character, and a stem shorter than two would make substr throw.
  const std::string data = "D.gwnode" + stem.substr(1);
  const std::string execute = "D.gwnodeX" + stem.substr(2);
  const std::string remote_execute = "X.gwnodeX" + stem.substr(2);
  return PutFile(dir + "/" + stem + ".CMD",
                 "S " + data + " " + data + " uucp - " + data + " 0666\r\n" +
                     "S " + execute + " " + remote_execute + " uucp - " +
                     execute + " 0666\r\n") &&
         PutFile(dir + "/" + stem + ".DAT",
                 Mail("user@gwnode", "sysop@neighbr", stem, "\r\n")) &&
         PutFile(dir + "/" + stem + ".XQT",
                 "U uucp gwnode\r\nF " + data + "\r\nC rmail sysop\r\n");
}

// A job UUPC received: execute file and data file where UUPC_SYS.EXE says
// UUPC keeps them.
bool PutUupcReceivedJob(const std::string& spool, int index) {
  const std::string seq = Printed("%05d", index + 1);
  const std::string data_name = "D.hubsysB" + seq;
  std::string execute_path;
  std::string data_path;
  // The paths come back relative to the spool folder, with subfolders in them. PutFile cannot make
  // those, so LayOutTree has to list them among its UUPC folders.
  if (!UupcSpoolName(kUupcConfig.local, kUupcConfig.remote,
                     "X.hubsysB" + seq, &execute_path) ||
      !UupcSpoolName(kUupcConfig.local, kUupcConfig.remote, data_name,
                     &data_path)) {
    return false;
  }
  return PutFile(spool + "/" + execute_path,
                 "U uucp hubsys\nF " + data_name + "\nC rmail someone\n") &&
         PutFile(spool + "/" + data_path,
                 Mail("sysop@hubsys", "someone@gwnode", data_name, "\n"));
}

bool LayOutJobs(ScalePass pass, int jobs, const std::string& root) {
  for (int i = 0; i < jobs; ++i) {
    // Stays false for a pass that no case handles, so such a pass fails instead of leaving an
    // empty tree.
    bool made = false;
    switch (pass) {
      case ScalePass::kFxToss:
        made = PutFxReceivedJob(root + "/FX/SPOOL/NEIGHBR", i);
        break;
      case ScalePass::kFxScanDigits:
        made = PutGatewayJob(root + "/GATE/SPOOL/GWNODE",
                             Printed("1A%06d", i + 1));
        break;
      case ScalePass::kFxScanLetters:
        made = PutGatewayJob(root + "/GATE/SPOOL/GWNODE", LetterStem(i));
        break;
      case ScalePass::kUupcToss:
        made = PutUupcReceivedJob(root + "/UUPC/SPOOL", i);
        break;
      case ScalePass::kUupcScan:
        // UUPC's name of an execute file drops the last character, so the
        // number sits before a fixed one to keep the jobs' names apart.
        made = PutGatewayJob(root + "/GATE/SPOOL/GWNODE",
                             Printed("1A%05d0", i + 1));
        break;
    }
    if (!made) return false;
  }
  return true;
}

// What TreeDifferences compares for one path. The content stays empty for folders and for kind
// 'o'.
struct Entry {
  char kind = 'o';  // 'd' folder, 'f' file, 'l' link, 'o' other
  mode_t permissions = 0;
  std::string content;  // a file's bytes, a link's target
  bool has_attrib = false;
  std::string attrib;
};

bool ReadAttrib(const std::string& path, Entry* entry) {
  char value[256];
  const ssize_t n = lgetxattr(path.c_str(), kDosAttrib, value, sizeof value);
  // A file without the attribute, or a file system without extended attributes, is a normal result
  // and leaves has_attrib false. Other errors fail, among them ERANGE for a value longer than the
  // buffer.
  if (n < 0) return errno == ENODATA || errno == ENOTSUP;
  entry->has_attrib = true;
  entry->attrib.assign(value, static_cast<std::size_t>(n));
  return true;
}

// Names in a folder without "." and "..".
bool ListFolder(const std::string& dir, std::vector<std::string>* names) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return false;
  names->clear();
  while (const dirent* e = readdir(folder)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(folder);
  return true;
}

// Keys are paths relative to the root, so the maps of two trees can be matched directly. The root
// folder gets no entry of its own: its permissions and attributes are not compared. After a
// failure the map keeps what was read so far.
bool Collect(const std::string& root, const std::string& relative,
             std::map<std::string, Entry>* entries) {
  std::vector<std::string> names;
  if (!ListFolder(relative.empty() ? root : root + "/" + relative, &names)) {
    return false;
  }
  for (const std::string& name : names) {
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    const std::string path = root + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    Entry entry;
    // Keeps the permission, set-id and sticky bits and drops the file type, which `kind` records.
    entry.permissions = st.st_mode & 07777;
    if (!ReadAttrib(path, &entry)) return false;
    if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
      if (!Collect(root, rel, entries)) return false;
    } else if (S_ISREG(st.st_mode)) {
      entry.kind = 'f';
      if (!ReadAll(path, &entry.content)) return false;
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      if (n < 0) return false;
      entry.content.assign(target, static_cast<std::size_t>(n));
    }
    (*entries)[rel] = std::move(entry);
  }
  return true;
}

bool CopyAttributes(const std::string& from, const std::string& to) {
  char names[4096];
  const ssize_t size = llistxattr(from.c_str(), names, sizeof names);
  // Without support for extended attributes at the source there is nothing to copy, which counts
  // as success.
  if (size < 0) return errno == ENOTSUP;
  for (ssize_t at = 0; at < size;) {
    const char* name = names + at;
    char value[4096];
    const ssize_t n = lgetxattr(from.c_str(), name, value, sizeof value);
    if (n < 0 ||
        lsetxattr(to.c_str(), name, value, static_cast<std::size_t>(n), 0) !=
            0) {
      return false;
    }
    // The list holds the names one after another, each ended by a zero byte: after
    // "user.DOSATTRIB", 14 characters, the next one starts 15 further on.
    at += static_cast<ssize_t>(std::string_view(name).size()) + 1;
  }
  return true;
}

}  // namespace

// The pointer leads into the constant table kScalePasses, so it stays valid and the caller must
// not free it.
const ScalePassInfo* FindScalePass(std::string_view option) {
  for (const ScalePassInfo& info : kScalePasses) {
    if (info.option == option) return &info;
  }
  return nullptr;
}

std::string LetterStem(int index) {
  // Reads ABCDEFGH as a base 26 number with A as 0, adds the index and writes the sum back from
  // the last letter. For index 19 the last letter H, 7, becomes 26: it turns to A and carries one
  // into G, giving ABCDEFHA.
  uint64_t value = 0;
  for (char c : std::string_view("ABCDEFGH")) {
    value = value * 26 + static_cast<uint64_t>(c - 'A');
  }
  value += static_cast<uint64_t>(index);
  std::string stem(8, 'A');
  for (int i = 7; i >= 0; --i) {
    stem[static_cast<std::size_t>(i)] = static_cast<char>('A' + value % 26);
    value /= 26;
  }
  return stem;
}

bool LayOutTree(ScalePass pass, int jobs, const std::string& root) {
  // Makes only the last level of the root path; its parent must exist.
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const bool uupc =
      pass == ScalePass::kUupcToss || pass == ScalePass::kUupcScan;
  const char* const fx_dirs[] = {"GATE/SPOOL/NEIGHBR", "GATE/SPOOL/GWNODE",
                                 "FX/SPOOL/NEIGHBR"};
  const char* const uupc_dirs[] = {"GATE/SPOOL/HUBSYS", "GATE/SPOOL/GWNODE",
                                   "UUPC/SPOOL/hubsys/C", "UUPC/SPOOL/hubsys/D",
                                   "UUPC/SPOOL/hubsys/X"};
  for (const char* dir : fx_dirs) {
    if (!uupc && !MakeDirs(root, dir)) return false;
  }
  for (const char* dir : uupc_dirs) {
    if (uupc && !MakeDirs(root, dir)) return false;
  }
  return PutConfig(root, uupc ? kUupcConfig : kFxConfig) &&
         LayOutJobs(pass, jobs, root);
}

bool CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  // The copy starts with mode 0700 whatever the source has, because a read-only folder could not
  // be filled. An existing target fails here.
  if (stat(from.c_str(), &st) != 0 || mkdir(to.c_str(), 0700) != 0) {
    return false;
  }
  std::vector<std::string> names;
  if (!ListFolder(from, &names)) return false;
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    struct stat entry;
    if (lstat(source.c_str(), &entry) != 0) return false;
    if (S_ISDIR(entry.st_mode)) {
      if (!CopyTree(source, target)) return false;
      continue;
    }
    std::string content;
    // Only regular files and folders can be copied; a link or anything else fails the whole copy.
    // The file begins as 0600 and gets its real mode last, since setting a user attribute needs
    // write permission, which a 0444 file would refuse.
    if (!S_ISREG(entry.st_mode) || !ReadAll(source, &content) ||
        !PutFile(target, content, 0600) || !CopyAttributes(source, target) ||
        chmod(target.c_str(), entry.st_mode & 07777) != 0) {
      return false;
    }
  }
  return CopyAttributes(from, to) && chmod(to.c_str(), st.st_mode & 07777) == 0;
}

bool RemoveTree(const std::string& root) {
  struct stat st;
  // A tree that is already gone counts as removed, so a repeated call succeeds.
  if (lstat(root.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(root.c_str()) == 0;
  // Our own trees may hold read-only folders.
  chmod(root.c_str(), 0700);
  std::vector<std::string> names;
  if (!ListFolder(root, &names)) return false;
  bool removed = true;
  for (const std::string& name : names) {
    // The call stands before `&& removed` so that one failure does not stop the remaining entries
    // from being removed.
    removed = RemoveTree(root + "/" + name) && removed;
  }
  return rmdir(root.c_str()) == 0 && removed;
}

std::vector<std::string> TreeDifferences(const std::string& a,
                                         const std::string& b,
                                         std::size_t most) {
  std::vector<std::string> found;
  std::size_t count = 0;
  auto note = [&](const std::string& what, const std::string& path) {
    // Counts every difference but keeps only the first `most`; the total gives the closing line
    // its number.
    if (count++ < most) found.push_back(what + ": " + path);
  };
  std::map<std::string, Entry> left;
  std::map<std::string, Entry> right;
  // An unreadable tree adds a line of its own, so it can never pass as alike. Whatever was
  // collected is still compared.
  if (!Collect(a, "", &left)) note("cannot be read", a);
  if (!Collect(b, "", &right)) note("cannot be read", b);
  for (const auto& [path, entry] : left) {
    const auto other = right.find(path);
    // The chain reports at most one difference for a path, the first in this order. A folder
    // missing on one side gives a line for itself and one for each entry below it.
    if (other == right.end()) {
      note("only in the first", path);
    } else if (entry.kind != other->second.kind) {
      note("kind differs", path);
    } else if (entry.content != other->second.content) {
      note("content differs", path);
    } else if (entry.permissions != other->second.permissions) {
      note("permissions differ", path);
    } else if (entry.has_attrib != other->second.has_attrib ||
               entry.attrib != other->second.attrib) {
      note("DOS attributes differ", path);
    }
  }
  for (const auto& [path, entry] : right) {
    if (left.find(path) == left.end()) note("only in the second", path);
  }
  if (count > most) {
    found.push_back("and " + std::to_string(count - most) + " more");
  }
  return found;
}

long CountFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (!ListFolder(folder, &names)) return -1;
  long files = 0;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
      const long below = CountFiles(path);
      // Passed up at once; added to the sum, the -1 would give a plausible but wrong count.
      if (below < 0) return -1;
      files += below;
    } else if (S_ISREG(st.st_mode)) {
      ++files;
    }
  }
  return files;
}
