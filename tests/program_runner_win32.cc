// The Windows half of running a built program: CreateProcess without a
// console, so that the programs report on standard error as they do on
// POSIX without a terminal, and a job object that holds everything the
// run starts.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One word of a command line, quoted as the C runtime's parser undoes it.
void AppendWord(std::wstring* line, const std::wstring& word) {
  if (!line->empty()) *line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += word;
    return;
  }
  *line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

std::wstring KeyOf(std::wstring_view entry) {
  // A leading '=' belongs to the name (the hidden "=C:" entries).
  const std::size_t eq = entry.find(L'=', 1);
  std::wstring key(entry.substr(0, eq));
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
  return key;
}

// This process's environment with the run's entries in place of the ones
// they name, as a block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> keys;
  for (const std::string& e : extra) {
    entries.push_back(Wide(e));
    keys.push_back(KeyOf(entries.back()));
  }
  wchar_t* const inherited = GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; e != nullptr && *e != L'\0';
       e += wcslen(e) + 1) {
    if (std::find(keys.begin(), keys.end(), KeyOf(e)) == keys.end()) {
      entries.emplace_back(e);
    }
  }
  if (inherited != nullptr) FreeEnvironmentStringsW(inherited);
  // Windows keeps the block sorted by name, case aside.
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return KeyOf(a) < KeyOf(b);
            });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE InheritedFile(const fs::path& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether any process of the job is left.
bool JobHasProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  return QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                   &info, sizeof info, nullptr) &&
         info.ActiveProcesses > 0;
}

}  // namespace

std::string BinPath(const std::string& name) {
  // The programs are built beside the tests.
  wchar_t own[MAX_PATH] = {};
  const fs::path self(
      std::wstring(own, GetModuleFileNameW(nullptr, own, MAX_PATH)));
  fs::path program = self.parent_path() / Wide(name);
  if (!program.has_extension()) program += L".exe";
  const std::u8string utf8 = program.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Windows has no strace: the tests that fail system calls with it skip.
bool HaveStrace() { return false; }

std::vector<std::string> Strace(const std::vector<std::string>& options) {
  return options;
}

std::vector<std::string> TraceFile(const std::string& host_path) {
  return {host_path};
}

ProgramResult RunProgram(const ProgramRun& run) {
  ProgramResult result;
  const fs::path folder = MakeTempFolder("twrun-");
  if (folder.empty()) return result;
  const fs::path out_path = folder / "out";
  const fs::path err_path = folder / "err";
  const HANDLE in = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = InheritedFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = INVALID_HANDLE_VALUE;
  HANDLE err_reader = INVALID_HANDLE_VALUE;
  if (run.error_pipe_closed) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&err_reader, &err, &inherit, 0)) err = INVALID_HANDLE_VALUE;
  } else {
    err = InheritedFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  }
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);

  std::wstring line;
  AppendWord(&line, Wide(run.program));
  for (const std::string& a : run.args) AppendWord(&line, Wide(a));
  std::wstring env = EnvironmentBlock(run.env);
  const std::wstring cwd = Wide(run.cwd);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  // Without a console, as a run from the Task Scheduler with its output
  // redirected; suspended until it is in the job.
  const bool started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
      err != INVALID_HANDLE_VALUE && job != nullptr &&
      CreateProcessW(Wide(run.program).c_str(), line.data(), nullptr, nullptr,
                     TRUE,
                     DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT |
                         CREATE_SUSPENDED,
                     env.data(), cwd.empty() ? nullptr : cwd.c_str(), &start,
                     &process);
  for (const HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (err_reader != INVALID_HANDLE_VALUE) CloseHandle(err_reader);
  if (started) {
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const DWORD limit_ms = static_cast<DWORD>(run.time_limit) * 1000;
    if (WaitForSingleObject(process.hProcess, limit_ms) == WAIT_TIMEOUT) {
      result.timed_out = true;
      TerminateJobObject(job, 1);
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, limit_ms);
    } else {
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) {
        result.exit_code = static_cast<int>(code);
      }
    }
    CloseHandle(process.hProcess);
    // What the run started and left must not meet the next run.
    const ULONGLONG until = GetTickCount64() + limit_ms;
    while (JobHasProcesses(job) && GetTickCount64() < until) Sleep(1);
    TerminateJobObject(job, 1);
    const ULONGLONG ended = GetTickCount64() + limit_ms;
    while (JobHasProcesses(job) && GetTickCount64() < ended) Sleep(1);
  }
  if (job != nullptr) CloseHandle(job);
  result.out = Slurp(out_path);
  if (!run.error_pipe_closed) result.err = Slurp(err_path);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return result;
}
