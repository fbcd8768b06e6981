#include "tools/config_check.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_ops.h"
#include "common/pair_move.h"
#include "common/path_helpers.h"
#include "common/run_frame.h"
#include "common/text_helpers.h"
#include "common/uucp_names.h"
#include "platform/command_tail.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/host_files.h"
#include "platform/layer_settings.h"
#include "tools/config_file.h"

namespace {

// What DOS hands a child of its command tail, and of its program path when
// the parent swaps itself out.
constexpr std::size_t kTailChars = 126;
constexpr std::size_t kSwappedProgramChars = 63;
// The longest UUCP names tw2uupc asks about: "D." + 7 characters of a
// system name, the grade, four sequence characters, and the "r" of an
// execute file's data name.
constexpr std::size_t kLongestUucpName = 15;
// tw2uupc keeps its image in an arena of 64 KB, and its swap file holds a
// header of 32 bytes before it, so a swap drive with more free space than
// both always has room for it.
constexpr int64_t kLargestImage = 64 * 1024;
// 65536 + 32 = 65568 bytes.
constexpr int64_t kLargestSwapFile = kLargestImage + 32;
constexpr int64_t kEmsPageBytes = 16 * 1024;
constexpr std::string_view kSwapFileName = "SWAP.$$$";

// The configuration and the request are held by reference and must outlive the report. Problems
// make up the result of CheckConfig; notes are printed but do not count.
struct Report {
  const GatewayConfig& config;
  const CheckRequest& request;
  std::ostream& out;
  std::vector<std::string> notes;
  std::vector<std::string> problems;
  std::string unmapped;  // drive letters already reported
};

// A working directory as the report shows it.
struct Folder {
  std::string_view label;
  std::string dos;
  std::string host;  // empty when its drive is not mapped
  bool exists = false;
  // There on the host, under a last level that is no 8.3 name: no DOS
  // search lists it, but a path reaches the folders below it.
  bool long_name = false;
};

std::string_view ProgramName(CheckedProgram program) {
  return program == CheckedProgram::kTw2fx ? "tw2fx" : "tw2uupc";
}

std::string_view TransportName(CheckedProgram program) {
  return program == CheckedProgram::kTw2fx ? "FXUUCICO" : "UUPC";
}

// "twcfg set FILE --option 'value'", as a problem line suggests it.
std::string SetCommand(const Report& r, std::string_view option,
                       std::string_view value) {
  return "twcfg set " + r.request.config_path + " --" + std::string(option) +
         " '" + std::string(value) + "'";
}

// "c:\gate" gives 'C', and a path without a letter gives the current drive. The result is 0 when
// the current directory lies on no drive, so callers have to test for that before using it as a
// letter.
char DriveOf(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    return static_cast<char>(
        UpperChar(static_cast<unsigned char>(dos_path[0])));
  }
  return dos::CurrentDrive();
}

// The host form of a DOS path; empty, with the problem reported once per
// drive, when its drive is not mapped.
std::string HostOf(Report& r, std::string_view dos_path) {
  // A mapped path returns here. Below this point the result is empty, and what remains is to
  // decide whether this drive was reported before.
  std::string host;
  if (dos::HostPath(dos_path, &host)) return host;
  const char drive = DriveOf(dos_path);
  if (drive == 0) {
    // '?' stands in the list for "no drive", which has no letter of its own, so this problem too
    // appears only once.
    if (r.unmapped.find('?') == std::string::npos) {
      r.unmapped += '?';
      r.problems.push_back(
          "the current directory lies on no drive: run from a folder below "
          "a TWDRIVE_<letter> folder, or give the directories drive letters");
    }
  } else if (r.unmapped.find(drive) == std::string::npos) {
    r.unmapped += drive;
    r.problems.push_back(std::string("drive ") + drive +
                         ": is not mapped: set TWDRIVE_" + drive +
                         " to the host folder that is " + drive + ":\\");
  }
  return {};
}

// Gathers what the later checks ask of a folder. An empty host means its drive is not mapped,
// which HostOf has reported already, so callers test for it before they call a folder missing.
Folder Look(Report& r, std::string_view label, std::string_view dos) {
  Folder folder{label, std::string(dos), HostOf(r, dos), false, false};
  folder.exists = !folder.host.empty() && DirExists(dos);
  std::error_code ec;
  // Looked up on the host only after the DOS check found nothing, so exists and long_name are
  // never both true. The error code keeps an unreadable path from throwing; it then counts as no
  // folder.
  folder.long_name = !folder.exists && !folder.host.empty() &&
                     std::filesystem::is_directory(folder.host, ec);
  return folder;
}

constexpr std::string_view kLongNameState =
    "exists, but its name is no 8.3 name: no DOS listing shows it, and the "
    "programs reach the folders below it";

// The deepest existing folder on the way to `dir`: where a folder made on
// the way would land, and so the file system that counts.
std::string ExistingHost(Report& r, std::string dir) {
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // Drops one level at a time. With only C:\GATE there, "C:\GATE\SPOOL\HUBSYS" is cut to
  // "C:\GATE\SPOOL" and then to "C:\GATE". A relative path with no existing level ends as an empty
  // string, which stands for the current directory.
  while (!DirExists(dir.empty() ? std::string_view(".") : dir)) {
    const std::size_t cut = dir.rfind('\\');
    if (cut == std::string::npos) {
      dir = dir.size() >= 2 && dir[1] == ':' ? dir.substr(0, 2) : "";
      break;
    }
    dir.resize(cut);
  }
  // A bare "C:" means the current directory of that drive in DOS, so the backslash is needed to
  // name its root.
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return HostOf(r, dir.empty() ? dos::CurrentDirectory() : dir);
}

void ShowFolder(Report& r, const Folder& folder, std::string_view state) {
  r.out << "  " << folder.label << ": " << folder.dos;
  if (!folder.host.empty()) r.out << " = " << folder.host;
  r.out << " (" << state << ")\n";
}

std::string Where(const Folder& folder) {
  return folder.dos + (folder.host.empty() ? "" : " (" + folder.host + ")");
}

// Takes the faults in order and stops at an empty value or a missing final backslash, because a
// search for the folder would say nothing useful until the text itself is right. A root without a
// drive letter is only noted, and its folder is still looked up.
void CheckRoot(Report& r, const ConfigTextField& field, std::string_view value,
               std::string_view example) {
  if (value.empty()) {
    r.problems.push_back(std::string(field.option) +
                         " is empty: " + SetCommand(r, field.option, example));
    return;
  }
  // "C:\GATE\SPOOL" followed by a system name GWNODE would become "C:\GATE\SPOOLGWNODE". The value
  // is not empty here, so back() has a character to read.
  if (value.back() != '\\') {
    r.problems.push_back(
        std::string(field.option) + " " + std::string(value) +
        " does not end in \\, so the system names are glued onto its last "
        "level: " +
        SetCommand(r, field.option, std::string(value) + "\\"));
    return;
  }
  if (!(value.size() >= 2 && value[1] == ':')) {
    r.notes.push_back(std::string(field.option) +
                      " has no drive letter: each run takes it on its own "
                      "current drive");
  }
  const Folder root = Look(r, field.option, value);
  if (root.long_name) {
    r.notes.push_back(std::string(field.option) + " " + Where(root) + " " +
                      std::string(kLongNameState));
  } else if (!root.host.empty() && !root.exists) {
    // Reached only for a mapped drive with no such folder on the host. An unmapped one has its
    // problem from HostOf, and a second line would ask to create a folder that cannot be placed.
    r.problems.push_back(std::string(field.option) + " " + Where(root) +
                         " does not exist: create it, or correct it with " +
                         SetCommand(r, field.option, example));
  }
}

void CheckName(Report& r, const ConfigTextField& field, std::string_view value,
               std::string_view whose) {
  if (value.empty()) {
    r.problems.push_back(std::string(field.option) + " is empty: set it to " +
                         std::string(whose) + " UUCP name with " +
                         SetCommand(r, field.option, "NAME"));
    return;
  }
  // It goes on UUPC_SYS.EXE's command line, which a space would split.
  if (!IsUucpSystemName(value)) {
    r.problems.push_back(
        std::string(field.option) + " \"" + std::string(value) +
        "\" is no UUCP name (letters, digits, \".\", \"_\" and \"-\" only), "
        "so tw2uupc asks UUPC_SYS.EXE nothing: set " + std::string(whose) +
        " UUCP name with " + SetCommand(r, field.option, "NAME"));
  }
}

// Someone else's file under the name of our pair record keeps every
// received job out of the gateway's inbound folder until it is moved away.
void CheckPairRecord(Report& r, const Folder& gateway_in,
                     const PairSources& sources) {
  if (!gateway_in.exists) return;
  const std::string record = gateway_in.dos + std::string(kPairRecordName);
  dos::File file;
  if (dos::OpenFile(record, dos::kOpenRead, &file) != 0) return;
  // More than the longest record of ours: what does not fit is none.
  std::string text(256 * 1024, '\0');
  std::size_t got = 0;
  const int code = dos::ReadFile(&file, text.data(), text.size(), &got);
  dos::CloseFile(&file);
  if (code != 0) return;
  text.resize(got);
  if (KindOfRecord(text, gateway_in.dos, sources) != RecordKind::kForeign) {
    r.notes.push_back(record +
                      " is a pair move of a run cut short, which the next "
                      "run settles");
    return;
  }
  r.problems.push_back(
      record + (gateway_in.host.empty() ? "" : " (" + gateway_in.host + "/" +
                                                   std::string(kPairRecordName) +
                                                   ")") +
      " is no record of tw2fx's or tw2uupc's, and no received job goes into "
      "that folder while it is there: see whose it is, then move it away");
}

// Every folder a job passes through has to be on one drive and one host
// file system as the gateway's outbound folder: moves are renames only.
void CheckOneFileSystem(Report& r, const std::vector<Folder>& folders) {
  const Folder& first = folders.front();
  const std::string first_host = ExistingHost(r, first.dos);
  bool one = !first_host.empty();
  for (std::size_t i = 1; i < folders.size() && !first_host.empty(); ++i) {
    const Folder& other = folders[i];
    if (DriveOf(other.dos) != DriveOf(first.dos)) {
      one = false;
      r.problems.push_back(other.dos + " and " + first.dos +
                           " lie on different drives, and jobs move only by "
                           "renaming within a drive: put the gateway's and "
                           "the transport's spools on one drive");
      continue;
    }
    const std::string host = ExistingHost(r, other.dos);
    bool same = false;
    if (host.empty() || dos::SameFileSystem(first_host, host, &same) != 0) {
      one = false;
      continue;
    }
    if (!same) {
      one = false;
      r.problems.push_back(
          Where(other) + " lies on another host file system than " +
          Where(first) +
          ", and jobs move only by renaming: put the gateway's and the "
          "transport's spools on one file system");
      continue;
    }
    if (dos::SameMount(first_host, host, &same) == 0 && !same) {
      one = false;
      r.problems.push_back(
          Where(other) + " lies on another mount of the same file system "
          "as " + Where(first) +
          ", and jobs move only by renaming, which crosses no mount: reach "
          "both spools through one mount of it");
    }
  }
  r.out << "One drive and host file system for all: " << (one ? "yes" : "no")
        << "\n";
  if (first_host.empty()) return;

  dos::AttributeStore store = dos::AttributeStore::kNone;
  if (dos::AttributeStoreOf(first_host, &store) != 0) return;
  r.out << "Hidden and system attributes there: ";
  switch (store) {
    case dos::AttributeStore::kExtendedAttributes:
      r.out << "kept in user.* extended attributes\n";
      break;
    case dos::AttributeStore::kFatAttributes:
      r.out << "kept by the vfat file system\n";
      break;
    case dos::AttributeStore::kHostAttributes:
      r.out << "kept by the file system itself\n";
      break;
    case dos::AttributeStore::kNone:
      r.out << "not kept (no user.* extended attributes)\n";
      r.notes.push_back(
          "the spools' file system keeps no user.* extended attributes: "
          "files cannot be hidden there, so tw2uupc's swap file shows while "
          "it lasts; mount with user_xattr to keep them");
      break;
  }
}

// tw2uupc runs "COMSPEC /C UUPC_SYS.EXE 2 local remote nulo NAME".
void CheckHelperChain(Report& r) {
  const std::string& dir = r.request.programs_dir;
  // tw2uupc takes the folder of its own path as DirPart gives it.
  const FullPath helper(Concat(DirPart(dir + "tw2uupc"), "UUPC_SYS.EXE"));
  const Folder programs = Look(r, "programs", dir);
  r.out << "UUPC_SYS.EXE: " << helper.View();
  std::string helper_host;
  if (dos::HostPath(helper, &helper_host)) r.out << " = " << helper_host;
  const bool helper_found = FileExists(PathSearch::kNone, helper);
  r.out << (helper_found ? " (found)\n" : " (missing)\n");
  if (dir.size() > kDirPartChars) {
    r.problems.push_back("tw2uupc's folder " + dir + " has " +
                         std::to_string(dir.size()) +
                         " characters, and tw2uupc finds its helper only in "
                         "a folder of at most " +
                         std::to_string(kDirPartChars) +
                         ": install the programs in a shorter folder");
  } else if (!helper_found && !programs.host.empty()) {
    r.problems.push_back("UUPC_SYS.EXE is not in " + Where(programs) +
                         ", so tw2uupc runs no pass: install it beside "
                         "tw2uupc, or name tw2uupc's folder with --programs");
  }

  const bool defaulted = r.request.comspec.empty();
  const std::string comspec =
      defaulted ? dir + "COMMAND.COM" : r.request.comspec;
  r.out << "COMSPEC: " << comspec;
  std::string comspec_host;
  if (dos::HostPath(comspec, &comspec_host)) r.out << " = " << comspec_host;
  const bool comspec_found = FileExists(PathSearch::kNone, comspec);
  r.out << " ("
        << (defaulted ? "not set, so the stand-in beside tw2uupc; " : "")
        << (comspec_found ? "found)\n" : "missing)\n");
  if (comspec.size() > kSwappedProgramChars) {
    r.problems.push_back("COMSPEC " + comspec + " has " +
                         std::to_string(comspec.size()) +
                         " characters, and a swapping tw2uupc starts at most " +
                         std::to_string(kSwappedProgramChars) +
                         ": install the programs in a shorter folder, or set "
                         "COMSPEC to a shorter path of COMMAND.COM");
  } else if (!comspec_found) {
    r.problems.push_back(
        "COMSPEC " + comspec + " names no file, so UUPC_SYS.EXE is never " +
        "asked: " +
        (defaulted ? std::string("install COMMAND.COM beside tw2uupc")
                   : "set COMSPEC to the COMMAND.COM stand-in, e.g. " + dir +
                         "COMMAND.COM, or unset it"));
  }

  const std::string before_name =
      Concat("/C ", dos::JoinCommandTail({std::string(helper.View())}), " 2 ",
             LowerText(LocalSystemName(r.config)), " ",
             LowerText(RemoteSystemName(r.config)), " nulo ");
  const std::size_t room =
      before_name.size() < kTailChars ? kTailChars - before_name.size() : 0;
  r.out << "Room for a UUCP name on UUPC_SYS.EXE's command line: " << room
        << " characters\n";
  if (room < kLongestUucpName) {
    r.problems.push_back(
        "the command line to UUPC_SYS.EXE leaves " + std::to_string(room) +
        " characters for a UUCP name, which take up to " +
        std::to_string(kLongestUucpName) +
        ", and a name that does not fit gets no answer: install the programs "
        "in a shorter folder, or shorten local or remote");
  }
}

// Where SWAP.$$$ goes, and whether its drive has room for the image.
// Returns that folder's DOS path; empty when it lies on no drive.
std::string CheckSwap(Report& r) {
  // From here dir stays empty unless swap-dir names a folder that the DOS check finds, and an
  // empty dir is what selects the run directory below.
  const std::string swap_dir = SwapDir(r.config).Str();
  std::string dir;
  if (swap_dir.empty()) {
    r.notes.push_back(
        "swap-dir is empty: the swap file goes to the current directory of "
        "each run, taken here as the folder of TW.CFG");
  } else if (!DirExists(swap_dir)) {
    const Folder swap = Look(r, kSwapDirField.option, swap_dir);
    r.notes.push_back(
        "swap-dir " + Where(swap) +
        (swap.long_name
             ? " is a folder whose name is no 8.3 name, which tw2uupc's DOS "
               "search for it does not find"
             : std::string(" does not exist")) +
        ": the swap file goes to the current directory of each run, taken "
        "here as the folder of TW.CFG");
  } else {
    dir = AddBackslash(swap_dir).Str();
  }
  const bool in_run_dir = dir.empty();
  if (in_run_dir) dir = r.request.run_dir;
  // No swap-dir that can be used and no run directory: there is no place to examine, and the empty
  // result keeps the swap file out of the write check.
  if (dir.empty()) return {};

  const std::string file = dir + std::string(kSwapFileName);
  // A swap-dir without a letter lies on the current drive of the run, so the run directory's drive
  // is the one whose free space counts.
  const char drive = in_run_dir || !(dir.size() >= 2 && dir[1] == ':')
                         ? DriveOf(r.request.run_dir)
                         : DriveOf(dir);
  // Drives are numbered from 1 for A, so C is 3. A negative value means that the space is unknown;
  // it is then neither printed nor judged.
  const int64_t free_bytes =
      drive == 0 ? -1 : dos::DiskFreeBytes(drive - 'A' + 1);
  r.out << "Swap file: " << file;
  if (const std::string host = HostOf(r, dir); !host.empty()) {
    r.out << " = " << host << "/" << kSwapFileName;
  }
  if (free_bytes >= 0) {
    r.out << " (drive " << drive << ": has " << free_bytes << " bytes free)";
  }
  r.out << "\n";
  // A name that is too long stops the check here, since the free space for it no longer matters.
  // The folder is still returned, so its write access is checked.
  if (file.size() > FullName::kCapacity) {
    r.problems.push_back("the swap file's name " + file + " has more than " +
                         std::to_string(FullName::kCapacity) +
                         " characters, so tw2uupc runs no helper: " +
                         SetCommand(r, kSwapDirField.option, "C:\\SWAP\\"));
    return dir;
  }

  bool ems = false;
  if (UseEmsSwap(r.config)) {
    const std::optional<uint16_t> pages = dos::EmsPagesSetting();
    // Four pages are enough, as 4 * 16384 = 65536, while three give only 49152. The page size is a
    // 64-bit value, so the product cannot overflow. Without a driver ems stays false.
    ems = pages && *pages * kEmsPageBytes >= kLargestImage;
    r.out << "Expanded memory: allowed; "
          << (pages ? "the layer's driver has " + std::to_string(*pages) +
                          " free pages"
                    : std::string("no driver (TWEMS_PAGES is not set)"))
          << (ems ? ", so the image goes there\n"
                  : ", so the swap file is used\n");
  }
  // The space must be greater than 65568 bytes; exactly that many is still a problem. Nothing is
  // asked of the drive when the image fits into expanded memory.
  if (!ems && free_bytes >= 0 && free_bytes <= kLargestSwapFile) {
    r.problems.push_back(
        std::string("drive ") + drive + ": has " + std::to_string(free_bytes) +
        " bytes free, and tw2uupc writes up to " +
        std::to_string(kLargestSwapFile) +
        " bytes there before each lookup: free some space, or " +
        SetCommand(r, kSwapDirField.option, "D:\\SWAP\\") +
        " with a folder on a drive with room");
  }
  return dir;
}

// Where a run makes, renames and deletes files, and whether the user the
// converters run as may do that there. A folder still missing counts by
// the one it would be made in.
void CheckWritable(Report& r,
                   const std::vector<std::pair<std::string_view, std::string>>&
                       places) {
  // Labels and hosts are filled together and later read by one index along with the causes, so a
  // place that is skipped has to be left out of both.
  std::vector<std::string_view> labels;
  std::vector<std::string> hosts;
  for (const auto& [label, dos] : places) {
    if (dos.empty()) continue;
    std::string host = ExistingHost(r, dos);
    // No host form, so there is nothing to ask about; HostOf has reported the drive.
    if (host.empty()) continue;
    labels.push_back(label);
    hosts.push_back(std::move(host));
  }
  const std::string& user = r.request.user;
  std::vector<std::string> causes;
  // The returned text says why the question could not be put at all, and then the causes are not
  // read. Otherwise an empty cause means that the user may write in the host folder of the same
  // index.
  const std::string unasked = dos::WritableBy(user, hosts, &causes);
  if (!unasked.empty()) {
    r.problems.push_back("whether " + user +
                         " may write in the working folders cannot be "
                         "checked, since " +
                         unasked + ": run twcfg check as root, or as " + user);
    return;
  }
  r.out << "Writable by " << user << ":\n";
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    r.out << "  " << labels[i] << ": " << hosts[i] << " ("
          << (causes[i].empty() ? "yes" : "no: " + causes[i]) << ")\n";
    if (causes[i].empty()) continue;
    r.problems.push_back(
        user + " cannot write " + hosts[i] + " (" + std::string(labels[i]) +
        "): " + causes[i] + ": give " + user +
        " write access to it, or run the converters as a user who has it "
        "(User= and Group= in a drop-in, or check with --user)");
  }
}

// Whether the folders jobs are moved from and into give the leases that
// show other programs' opens; where none, the settle time stands in.
void CheckLeases(Report& r, const std::vector<Folder>& folders) {
  const std::string& user = r.request.user;
  r.out << "Leases for " << user << ":\n";
  bool any_missing = false;
  for (const Folder& folder : folders) {
    if (folder.dos.empty()) continue;
    const std::string host = ExistingHost(r, folder.dos);
    if (host.empty()) continue;
    bool given = false;
    const int code = dos::LeasesIn(host, &given);
    r.out << "  " << folder.label << ": " << host << " ("
          << (code != 0 ? "cannot be asked: " +
                              std::string(dos::ErrorMeaning(code))
              : given ? std::string("yes")
                      : std::string("no: the file system gives none"))
          << ")\n";
    any_missing = any_missing || (code == 0 && !given);
  }
  if (any_missing) {
    r.notes.push_back(
        "where no lease can be had, a file changed within TWSETTLE_SECONDS "
        "(5 unless set) waits, and a writer that pauses longer is not seen");
  }
  if (user != "root") {
    r.notes.push_back(user +
                      " can lease only its own files unless it has CAP_LEASE, "
                      "which the shipped units grant; other users' files "
                      "fall to the settle time without it");
  }
}

// The converters open TW.CFG for reading and writing, as the gateway's own
// programs do, and never write it: a record its user may only read stops
// every run. Nothing is said where no user could be asked, which the
// working folders' check has told.
void CheckConfigOpenable(Report& r) {
  const std::string& user = r.request.user;
  const std::string& file = r.request.config_path;
  std::vector<std::string> causes;
  if (!dos::OpenableBy(user, {file}, &causes).empty() || causes.size() != 1) {
    return;
  }
  r.out << "Opened for reading and writing by " << user << ":\n  TW.CFG: "
        << file << " ("
        << (causes[0].empty() ? "yes" : "no: " + causes[0]) << ")\n";
  if (causes[0].empty()) return;
  const std::string group = dos::GroupOf(user);
  r.problems.push_back(
      user + " cannot open " + file + " for reading and writing (" +
      causes[0] + "), as the converters open it (they never write it): " +
      "give it a group of " + user + "'s with read and write access" +
      (group.empty() ? std::string()
                     : " (chgrp " + group + " " + file + "; chmod g+rw " +
                           file + ")") +
      ", or run the converters as a user who may (User= and Group= in a "
      "drop-in, or check with --user)");
}

}  // namespace

int CheckConfig(const GatewayConfig& config, const CheckRequest& request,
                std::ostream& out) {
  Report r{config, request, out, {}, {}, {}};
  const bool fx = request.program == CheckedProgram::kTw2fx;
  out << "TW.CFG: " << request.config_path << "\n";
  ShowFields(config, out);

  CheckRoot(r, kTransportSpoolDirField, TransportSpoolDir(config).View(),
            fx ? "C:\\FX\\SPOOL\\" : "C:\\UUPC\\SPOOL\\");
  CheckRoot(r, kGatewaySpoolDirField, GatewaySpoolDir(config).View(),
            "C:\\GATE\\SPOOL\\");
  CheckName(r, kLocalSystemNameField, LocalSystemName(config).View(),
            "the gateway's own");
  CheckName(r, kRemoteSystemNameField, RemoteSystemName(config).View(),
            "the neighbour's");

  const auto run = std::make_unique<RunValues>();
  run->config = DecodeConfig(config);
  BuildWorkingDirs(*run);
  const Folder gateway_in =
      Look(r, "gateway inbound", run->gateway_inbound_dir.View());
  const Folder gateway_out =
      Look(r, "gateway outbound", run->gateway_outbound_dir.View());
  const Folder transport_system =
      Look(r, "transport system", run->transport_system_dir.View());
  const Folder transport_in =
      Look(r, "transport inbound", run->transport_inbound_dir.View());

  // The folders a pass takes jobs from have to be there; the gateway's
  // inbound folder is made by the first job moved into it.
  out << "Working directories of " << ProgramName(request.program) << ":\n";
  const auto show_source = [&r](const Folder& folder, std::string_view field,
                                std::string_view what) {
    ShowFolder(r, folder, folder.exists ? "exists" : "missing");
    if (folder.exists || folder.host.empty()) return;
    r.problems.push_back(std::string(folder.label) + " " + Where(folder) +
                         " does not exist, and " + std::string(what) +
                         " there: create it, or set " + std::string(field) +
                         " to the name in use with " +
                         SetCommand(r, field, "NAME"));
  };
  ShowFolder(r, gateway_in,
             gateway_in.exists ? "exists" : "missing: made by the first job");
  show_source(gateway_out, kLocalSystemNameField.option,
              "the gateway queues its outbound jobs");
  if (fx) {
    show_source(transport_system, kRemoteSystemNameField.option,
                "FXUUCICO keeps the neighbour's jobs");
    ShowFolder(r, transport_in, "not used by tw2fx");
  } else {
    ShowFolder(r, transport_system, "not used by tw2uupc");
    show_source(transport_in, kRemoteSystemNameField.option,
                "UUPC keeps the jobs it received");
  }

  CheckPairRecord(r, gateway_in,
                  fx ? FxPairSources(*run) : UupcPairSources(*run));

  std::vector<Folder> exchanged = {gateway_out, gateway_in};
  if (fx) {
    exchanged.push_back(transport_system);
  } else {
    exchanged.push_back(
        Look(r, "transport-spool", TransportSpoolDir(config).View()));
    exchanged.push_back(transport_in);
  }
  CheckOneFileSystem(r, exchanged);
  std::vector<std::pair<std::string_view, std::string>> written = {
      {gateway_in.label, gateway_in.dos}, {gateway_out.label, gateway_out.dos}};
  if (fx) {
    written.emplace_back(transport_system.label, transport_system.dos);
  } else {
    CheckHelperChain(r);
    written.emplace_back(transport_in.label, transport_in.dos);
    // Outbound jobs go to folders below the root that the helper names.
    written.emplace_back(kTransportSpoolDirField.option,
                         TransportSpoolDir(config).Str());
    // The helper's answer file.
    if (!request.run_dir.empty()) {
      written.emplace_back("current directory", request.run_dir);
    }
    if (const std::string swap = CheckSwap(r); !swap.empty()) {
      written.emplace_back("swap file", swap);
    }
  }
  CheckWritable(r, written);
  CheckLeases(r, exchanged);
  CheckConfigOpenable(r);

  for (const std::string& note : r.notes) out << "note: " << note << "\n";
  for (const std::string& problem : r.problems) {
    out << "problem: " << problem << "\n";
  }
  if (r.problems.empty()) {
    out << "No problem found for " << ProgramName(request.program) << " and "
        << TransportName(request.program) << ".\n";
  } else {
    out << r.problems.size()
        << (r.problems.size() == 1 ? " problem" : " problems")
        << " would keep jobs from moving.\n";
  }
  return static_cast<int>(r.problems.size());
}
