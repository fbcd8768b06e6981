#include "uupc/spool_lookup.h"

#include <cstdint>
#include <string>

#include "common/fatal_error.h"
#include "common/file_ops.h"
#include "common/path_helpers.h"
#include "common/run_status.h"
#include "common/spool_lock.h"
#include "common/status_screen.h"
#include "common/text_helpers.h"
#include "platform/command_tail.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_locks.h"
#include "platform/dos_pattern.h"
#include "platform/dos_process.h"
#include "platform/dos_system.h"
#include "platform/layer_settings.h"
#include "uupc/swap_launcher.h"
#include "uupc/uupc_frame.h"

namespace {

constexpr char kCtrlZ = 26;

// Outside the arena: set once the run may make no further lookup.
bool lookups_stopped = false;
bool told_answer_folder_unlocked = false;

bool EndsAnswer(char c) { return c == '\r' || c == kCtrlZ; }

// How a lookup's launch of the command interpreter ended.
enum class LaunchEnd {
  kNormal,     // it ran and ended of itself: an answer file is its answer
  kNotRun,     // no child ran
  kAbnormal,   // killed, or its end not learned
  kTimeLimit,  // ended by the time limit
};

// Where no swap file can be made, none of the run's lookups could be made
// either: the run says so once and makes none.
void StopForSwapFile() {
  FullName swap_file;
  const int code = SwapSetupError(&swap_file);
  if (code == 0) return;
  // The name is the swap folder's, or the current folder's without one.
  if (swap_file.View().find(':') == std::string_view::npos) {
    swap_file = FullName(
        Concat(AddBackslash(dos::CurrentDirectory()), swap_file));
  }
  lookups_stopped = true;
  StatusLine(Concat("No lookup is made: the swap file ", swap_file,
                    " cannot be made (", dos::ErrorMeaning(code), ", error ",
                    std::to_string(code), ")"),
             LineKind::kFailure);
  NoteRunFailure(kRunNoSwapFile);
}

// Without a command interpreter that starts, no lookup can be made either;
// the run says once which one and why, rather than leave every job without
// a word.
void StopForInterpreter(std::string_view comspec, int code) {
  lookups_stopped = true;
  StatusLine(Concat("No lookup is made: the command interpreter ", comspec,
                    " cannot be started (", dos::ErrorMeaning(code),
                    ", error ", std::to_string(code), ")"),
             LineKind::kFailure);
  NoteRunFailure(kRunNoHelper);
}

// Runs the command interpreter with `tail`, with the program's memory
// swapped out, and waits for its end. Its exit code is not looked at: only
// an answer file tells anything.
LaunchEnd RunCommand(const ConfigValues& config, std::string_view tail) {
  uint8_t error_code = 0;
  uint16_t exit_code = 0;
  const std::string_view comspec = Uupc().comspec.View();
  const bool ran = SwapExec(true, config.use_ems_swap, config.swap_dir,
                            comspec, tail, error_code, exit_code);
  // A launch that did not end normally stops the run's lookups, so the
  // word an earlier one left always says a normal end.
  const int how = exit_code >> 8;
  if (how == 0 && ran) return LaunchEnd::kNormal;
  if (how == 0) {
    // 1 says the image could not be moved out; any other code, that the
    // interpreter did not start.
    if (error_code > 1) {
      StopForInterpreter(comspec, error_code);
    } else {
      StopForSwapFile();
    }
    return LaunchEnd::kNotRun;
  }
  return how == dos::kTimeLimitEnd ? LaunchEnd::kTimeLimit
                                   : LaunchEnd::kAbnormal;
}

// After a launch that did not end normally no answer file is an answer, and
// none is left for a later lookup to take; a helper that hung or was killed
// once would fare no better the next time, so the run asks no more.
void StopLookups(LaunchEnd end, std::string_view answer_file,
                 std::string_view uucp_name) {
  DeleteMatching(ReadOnlyFiles::kClearFirst, answer_file);
  lookups_stopped = true;
  const int limit = dos::ChildLimitSetting();
  const std::string why =
      end == LaunchEnd::kTimeLimit
          ? Concat("did not end within ", std::to_string(limit),
                   limit == 1 ? " second" : " seconds")
          : std::string("did not end normally");
  StatusLine(Concat("The lookup of ", uucp_name, " ", why,
                    ": its job stays, and no further lookup is made"),
             LineKind::kWait);
  NoteRunFailure(kRunHelperHung);
}

// A signal told the run to stop while a lookup ran, which then ended with
// all it had started: its answer is none, the run says so and gives its
// summary, and ends as the signal would have ended it.
[[noreturn]] void StopRun(int signal_number, std::string_view answer_file,
                          std::string_view uucp_name) {
  DeleteMatching(ReadOnlyFiles::kClearFirst, answer_file);
  NoteRunFailure(static_cast<RunStatus>(128 + signal_number));
  StatusLine(Concat("The run was told to stop (signal ",
                    std::to_string(signal_number), ") while ", uucp_name,
                    " was looked up: its job stays"),
             LineKind::kWait);
  dos::TerminateBySignal(signal_number);
}

// One lookup at a time in the answer folder, the current one: from the
// removal of an earlier answer to the reading of its own a lookup holds it,
// so that no lookup of another run there removes or takes its answer. False
// when another run still holds it after the wait: the run then stops its
// lookups, as each would wait as long.
bool LockAnswerFolder(const std::string& folder, dos::FolderLock* lock) {
  const int wait_ms = dos::LockWaitSetting().value_or(kDefaultSpoolWaitMs);
  switch (dos::LockFolder(folder, wait_ms, lock)) {
    case dos::kLockViolation:
      lookups_stopped = true;
      StatusLine(Concat("Another run is looking up in ", folder,
                        ", the folder of ", kAnswerFile,
                        ": no further lookup is made"),
                 LineKind::kWait);
      NoteRunFailure(kRunSpoolBusy);
      return false;
    case dos::kNotSupported:
      if (!told_answer_folder_unlocked) {
        told_answer_folder_unlocked = true;
        StatusLine(Concat("The folder of ", kAnswerFile, ", ", folder,
                          ", cannot be locked; other runs' lookups there are "
                          "not kept off it."),
                   LineKind::kWait);
      }
      return true;
    default:
      return true;
  }
}

// The answer file by its full name in `folder`, the current one, so that
// no call on it has to find out where that is; by its bare name where the
// folder is not known or the full name is too long to hand over.
std::string AnswerFileIn(std::string_view folder) {
  if (folder.empty()) return std::string(kAnswerFile);
  const std::string full =
      Concat(folder, folder.back() == '\\' ? "" : "\\", kAnswerFile);
  return full.size() <= FullName::kCapacity ? full : std::string(kAnswerFile);
}

bool AskHelper(const RunValues& run, std::string_view answer_file,
               std::string_view uucp_name, EarlierAnswer earlier,
               WorkText& spool_path) {
  if (earlier == EarlierAnswer::kRemove) {
    DeleteMatching(ReadOnlyFiles::kClearFirst, answer_file);
  }
  FullPath tail;
  if (!SpoolNameCommandTail(Uupc().uupc_sys_path,
                            SpoolNameArguments(run.config, uucp_name), tail)) {
    return false;
  }
  const LaunchEnd end = RunCommand(run.config, tail);
  if (const int signal_number = dos::StopSignal(); signal_number != 0) {
    StopRun(signal_number, answer_file, uucp_name);
  }
  if (end == LaunchEnd::kAbnormal || end == LaunchEnd::kTimeLimit) {
    StopLookups(end, answer_file, uucp_name);
    return false;
  }
  if (end == LaunchEnd::kNotRun) return false;
  FullPath answer;
  if (!TakeAnswer(answer_file, answer) || !StaysInSpool(answer)) return false;
  if (!LevelsAreDosNames(answer)) {
    StatusLine(Concat("UUPC_SYS.EXE's answer for ", uucp_name,
                      " names no DOS file; its job stays"),
               LineKind::kWait);
    return false;
  }
  std::string levels(answer.View());
  for (char& c : levels) {
    if (c == '/') c = '\\';
  }
  spool_path = WorkText(Concat(run.config.transport_spool_dir, levels));
  return true;
}

}  // namespace

std::string SpoolNameArguments(const ConfigValues& config,
                               std::string_view uucp_name) {
  return Concat("2 ", LowerText(config.local_system_name), " ",
                LowerText(config.remote_system_name), " nulo ", uucp_name);
}

bool SpoolNameCommandTail(std::string_view uupc_sys_path,
                          std::string_view arguments, FullPath& tail) {
  // A folder whose name holds a space (C:\Program Files) would split the
  // path in two.
  const std::string whole =
      Concat("/C ", dos::JoinCommandTail({std::string(uupc_sys_path)}), " ",
             arguments);
  if (whole.size() > kCommandTailChars) return false;
  tail = FullPath(whole);
  return true;
}

bool TakeAnswer(std::string_view name, FullPath& answer) {
  // The helper writes an ordinary file. A hidden or system one is no file
  // of its: the removal before the lookup cannot see it, so it could be a
  // stale answer for some other name.
  dos::Search search;
  if (dos::FindFirst(name, 0, &search) != 0) return false;
  dos::File file;
  if (dos::OpenFile(name, dos::kOpenRead, &file) != 0) return false;
  // A failure ends the run with a line that names the file by its name
  // alone, however it was handed over.
  const FileName shown = NamePart(name);
  char line[FullPath::kCapacity];
  std::size_t have = 0;
  bool ended = false;
  while (!ended && have < sizeof line) {
    std::size_t got = 0;
    const int code =
        dos::ReadFile(&file, line + have, sizeof line - have, &got);
    if (code != 0) FatalIoError(code, shown);
    if (got == 0) break;
    for (std::size_t i = have; i < have + got; ++i) {
      if (EndsAnswer(line[i])) {
        got = i - have;
        ended = true;
        break;
      }
    }
    have += got;
  }
  CheckIo(dos::CloseFile(&file), shown);
  CheckIo(dos::EraseFile(name), shown);
  answer = std::string_view(line, have);
  return true;
}

bool LevelsAreDosNames(std::string_view answer) {
  std::size_t start = 0;
  while (start < answer.size()) {
    const std::size_t end = answer.find_first_of("\\/", start);
    const std::string_view level = answer.substr(
        start, end == std::string_view::npos ? std::string_view::npos
                                             : end - start);
    if (!dos::IsShortName(level)) return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

bool StaysInSpool(std::string_view answer) {
  if (!answer.empty() && (answer.front() == '\\' || answer.front() == '/')) {
    return false;
  }
  return answer.find(':') == std::string_view::npos &&
         answer.find("..") == std::string_view::npos;
}

bool LookupSpoolName(const RunValues& run, std::string_view uucp_name,
                     EarlierAnswer earlier, WorkText& spool_path) {
  if (lookups_stopped) return false;
  const std::string folder = dos::CurrentDirectory();
  dos::FolderLock lock;
  if (!LockAnswerFolder(folder, &lock)) return false;
  const bool answered =
      AskHelper(run, AnswerFileIn(folder), uucp_name, earlier, spool_path);
  dos::UnlockFolder(&lock);
  return answered;
}
