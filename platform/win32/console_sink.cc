#include "platform/console_sink.h"

#include <windows.h>

#include "platform/dos_error.h"
#include "platform/win32/host_error.h"
#include "platform/win32/wide.h"

namespace dos {
namespace {

HANDLE console = INVALID_HANDLE_VALUE;

int WriteAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(
        data.size() > (1u << 20) ? (1u << 20) : data.size());
    if (!::WriteFile(handle, data.data(), chunk, &n, nullptr)) {
      return LastError(kDiskWriteError);
    }
    data.remove_prefix(n);
  }
  return kOk;
}

}  // namespace

bool OpenTerminal() {
  CloseTerminal();
  // The console itself, not standard output: redirecting the program's
  // output captures nothing, as on DOS.
  console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  // The screen is drawn with the same ECMA-48 sequences as on a terminal.
  if (!GetConsoleMode(console, &mode) ||
      !SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT |
                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    CloseTerminal();
    return false;
  }
  return true;
}

void CloseTerminal() {
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  console = INVALID_HANDLE_VALUE;
}

int WriteTerminal(std::string_view bytes) {
  if (console == INVALID_HANDLE_VALUE) return kOk;
  // The drawing is UTF-8; the console takes it as UTF-16, whatever its
  // code page.
  const std::wstring wide = WideOf(bytes);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD n = 0;
    const DWORD chunk =
        static_cast<DWORD>(rest.size() > 8192 ? 8192 : rest.size());
    if (!WriteConsoleW(console, rest.data(), chunk, &n, nullptr) || n == 0) {
      return LastError(kDiskWriteError);
    }
    rest.remove_prefix(n);
  }
  return kOk;
}

// The console takes UTF-16, made from the drawing's UTF-8 whatever its code
// page; standard error is UTF-8, as a log file takes it.
const Glyphs& TerminalGlyphs() { return Utf8Glyphs(); }

const Glyphs& StandardErrorGlyphs() { return Utf8Glyphs(); }

// Windows has no journal stream; its lines carry no priority.
bool StandardErrorIsJournal() { return false; }

TerminalSize TerminalSizeNow() {
  TerminalSize size;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console != INVALID_HANDLE_VALUE &&
      GetConsoleScreenBufferInfo(console, &info)) {
    size.columns = info.srWindow.Right - info.srWindow.Left + 1;
    size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  return size;
}

int WriteStandardError(std::string_view bytes) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return WriteAll(err, bytes);
}

int WriteStandardOutput(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return WriteAll(out, bytes);
}

const Glyphs& StandardOutputGlyphs() { return Utf8Glyphs(); }

// A console handle is the console the screen is drawn on: a process has
// one.
bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return console != INVALID_HANDLE_VALUE &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// Files compare by volume and index; a pipe or console by its handle.
bool StandardOutputIsStandardError() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out == err) return true;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  return GetFileType(out) == FILE_TYPE_DISK &&
         GetFileType(err) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(out, &a) &&
         GetFileInformationByHandle(err, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  const HANDLE file =
      CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteAll(file, bytes);
  CloseHandle(file);
}

}  // namespace dos
