#include "platform/dos_system.h"

#include <windows.h>

#include <atomic>

#include "platform/dos_files.h"
#include "platform/win32/drive_map.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

// What the console's control events do to the run: a break is ignored
// once IgnoreBreakKey was called; while ending events are held, any of
// them is remembered and takes effect at the release.
std::atomic<bool> break_ignored{false};
std::atomic<bool> holding{false};
std::atomic<bool> pending{false};
HANDLE released = nullptr;

constexpr DWORD kBreakExit = 0xC000013Au;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnControlEvent(DWORD event) {
  const bool is_break = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (is_break && break_ignored) return TRUE;
  if (!holding) return FALSE;
  pending = true;
  if (is_break) return TRUE;
  // Closing the console ends the process once the handler returns, and
  // the system waits a few seconds for it: the hold ends first.
  WaitForSingleObject(released, INFINITE);
  return FALSE;
}

void WatchControlEvents() {
  static const bool watching = [] {
    released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
  }();
  (void)watching;
}

}  // namespace

TimeOfDay LocalTime() {
  if (const std::optional<TimeOfDay> fixed = ClockSetting()) return *fixed;
  SYSTEMTIME now;
  GetLocalTime(&now);
  return TimeOfDay{now.wHour, now.wMinute, now.wSecond};
}

std::string OwnPath() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                     static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  std::string host = Utf8Of(buffer);
  if (host.rfind("\\\\?\\", 0) == 0) host.erase(0, 4);
  return DosPathOfHost(host);
}

uint32_t ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

std::string UserName() {
  wchar_t name[257] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetUserNameW(name, &size) || size == 0) return {};
  return Utf8Of(std::wstring_view(name, size - 1));
}

void IgnoreBreakKey() {
  WatchControlEvents();
  break_ignored = true;
}

// A write to a pipe whose reader has gone fails on Windows; nothing ends
// the run for it.
void IgnoreBrokenPipe() {}

void HoldEndingSignals() {
  WatchControlEvents();
  ResetEvent(released);
  pending = false;
  holding = true;
}

void ReleaseEndingSignals() {
  holding = false;
  SetEvent(released);
  if (pending) ExitProcess(kBreakExit);
}

bool EndingSignalWaits() { return pending; }

}  // namespace dos
