#include "platform/dos_process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/command_tail.h"
#include "platform/dos_error.h"
#include "platform/dos_launch.h"
#include "platform/layer_settings.h"
#include "platform/win32/drive_map.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

int ErrorOfSpawn(DWORD error) {
  switch (error) {
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT:
      return kInvalidFormat;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return kNotEnoughMemory;
    default:
      return ErrorFromWin32(error, kAccessDenied);
  }
}

// Exit codes from 0xC0000000 on are the exceptions that ended a process;
// a break at the console ends it with STATUS_CONTROL_C_EXIT.
uint16_t ReturnWordOf(DWORD code) {
  if (code < 0xC0000000u) return ReturnWord(kNormalEnd, code);
  if (code == 0xC000013Au) return ReturnWord(kBreakEnd, code);
  return ReturnWord(kCriticalErrorEnd, code);
}

bool IsCmdExe(const std::string& host) {
  const std::size_t slash = host.find_last_of("\\/");
  const std::string_view name =
      std::string_view(host).substr(slash == std::string::npos ? 0 : slash + 1);
  constexpr std::string_view kCmd = "CMD.EXE";
  if (name.size() != kCmd.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z'
                       ? static_cast<char>(name[i] - 'a' + 'A')
                       : name[i];
    if (c != kCmd[i]) return false;
  }
  return true;
}

BOOL WINAPI IgnoreBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// Keeps a break meant for the child from ending the caller while it lives.
// A handler, unlike the ignore flag, is not passed on to the child.
class BreakIgnored {
 public:
  BreakIgnored() { SetConsoleCtrlHandler(IgnoreBreak, TRUE); }
  ~BreakIgnored() { SetConsoleCtrlHandler(IgnoreBreak, FALSE); }
  BreakIgnored(const BreakIgnored&) = delete;
  BreakIgnored& operator=(const BreakIgnored&) = delete;
};

// A job that kills what is left in it when its last handle closes, and
// that tells through a completion port when its last process has ended.
struct Job {
  HANDLE job = nullptr;
  HANDLE port = nullptr;
  ~Job() {
    if (job != nullptr) CloseHandle(job);
    if (port != nullptr) CloseHandle(port);
  }
  bool Make() {
    job = CreateJobObjectW(nullptr, nullptr);
    port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (job == nullptr || port == nullptr) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = job;
    association.CompletionPort = port;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                   &limits, sizeof limits) &&
           SetInformationJobObject(job,
                                   JobObjectAssociateCompletionPortInformation,
                                   &association, sizeof association);
  }
  // Waits until no process of the job is left.
  bool AwaitEmpty() {
    while (true) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      if (!GetQueuedCompletionStatus(port, &message, &key, &overlapped,
                                     INFINITE)) {
        return false;
      }
      if (key == reinterpret_cast<ULONG_PTR>(job) &&
          message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        return true;
      }
    }
  }
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
};

}  // namespace

int ExecuteProgram(std::string_view program, std::string_view command_tail) {
  if (ChildUnsettled()) return kNotEnoughMemory;
  std::string host;
  if (int rc = FindProgram(program, &host); rc != kOk) return rc;
  // The child's C runtime splits its command line as DOS's did the tail:
  // the tail goes as it is, after the program's own path; Windows' own
  // interpreter gets it in the form that brings it through unchanged.
  const std::string tail = IsCmdExe(host) ? CmdExeTail(command_tail)
                                          : std::string(command_tail);
  std::wstring line = L"\"" + WideOf(host) + L"\"";
  if (!tail.empty()) line += L" " + WideOf(tail);
  Job job;
  if (!job.Make()) return kNotEnoughMemory;
  // Taken before the child exists, so that no launch of the child's own
  // can have a limit that ends before this one.
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(ChildLimitSetting()) * 1000;

  const BreakIgnored ignored;
  std::fflush(nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // Standard handles are passed on; the layer's own handles are not
  // inheritable, so no file of ours stays open in the child.
  if (!CreateProcessW(WideOf(host).c_str(), line.data(), nullptr, nullptr,
                      TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &child)) {
    return ErrorOfSpawn(GetLastError());
  }
  if (!AssignProcessToJobObject(job.job, child.hProcess)) {
    TerminateProcess(child.hProcess, 0xC0000001u);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return kNotEnoughMemory;
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  const ULONGLONG now = GetTickCount64();
  const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
  const bool in_time = WaitForSingleObject(child.hProcess, left) != WAIT_TIMEOUT;
  // Past the limit the whole job is ended; the child's end is then the
  // limit's.
  if (!in_time) TerminateJobObject(job.job, 0xC0000001u);
  DWORD code = 0;
  const bool child_ended =
      WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(child.hProcess, &code);
  // What the child left running ends with it, as a DOS child's programs
  // ended with it; the launch returns once none is left.
  if (child_ended && in_time) TerminateJobObject(job.job, 0xC0000001u);
  const bool ended = child_ended && job.AwaitEmpty();
  CloseHandle(child.hProcess);
  if (ended) {
    NoteChildEnd(ReturnWordOf(code));
    // A child killed once the limit has passed was ended by it, whichever
    // of the launch's programs saw the limit first.
    if (!in_time || (code >= 0xC0000000u && GetTickCount64() >= deadline)) {
      NoteChildEnd(ReturnWord(kTimeLimitEnd, 0));
    }
    return kOk;
  }
  // A launch whose end cannot be learned is stopped as a whole, and counts
  // as one that did not come back.
  TerminateJobObject(job.job, 0xC0000001u);
  NoteChildUnsettled();
  return kNotEnoughMemory;
}

// Windows starts a program only as a new process: this one waits for it and
// ends as it ended, which is all its caller can tell apart.
int ExecuteInPlace(std::string_view program, std::string_view command_tail) {
  const int started = ExecuteProgram(program, command_tail);
  // A launch whose child ran gives a word; one that started none, 0.
  if (started != kOk && ChildReturnWord() == 0) return started;
  EndAsChildEnded(ChildReturnWord());
}

// No signal reaches a Windows program from outside: the job object ends
// what a launch started when the program ends.
int StopSignal() { return 0; }

void EndAsChildEnded(uint16_t word) {
  const int how = word >> 8;
  if (how == kNormalEnd) std::exit(word & 0xFF);
  std::fflush(nullptr);
  // The exception codes the caller's return word reads back as a break or
  // a critical error.
  TerminateProcess(GetCurrentProcess(),
                   how == kBreakEnd ? 0xC000013Au : 0xC0000001u);
  std::abort();
}

}  // namespace dos
