#include "platform/console_sink.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

int tty = -1;

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, kDiskWriteError);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return kOk;
}

// The character set of the locale the environment names; one it does not
// know is the C locale's, ASCII. The program's own locale is put back at
// once, so that the converters' text rules stay those of ASCII (newlocale
// would leave it alone, but glibc's leaks memory when LOCPATH is set).
std::string LocaleCharacterSet() {
  const std::string before = setlocale(LC_CTYPE, nullptr);
  if (setlocale(LC_CTYPE, "") == nullptr) return "ANSI_X3.4-1968";
  std::string set = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, before.c_str());
  return set;
}

// A glyph's bytes in a set iconv knows; false where the set has none.
bool Encode(iconv_t to_set, const std::string& utf8, std::string* out) {
  char buffer[16];
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* into = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(to_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_set, &in, &in_left, &into, &out_left) ==
          static_cast<std::size_t>(-1) ||
      iconv(to_set, nullptr, nullptr, &into, &out_left) ==
          static_cast<std::size_t>(-1)) {
    return false;
  }
  out->assign(buffer, sizeof buffer - out_left);
  return true;
}

Glyphs GlyphsOfLocale() {
  const std::string set = LocaleCharacterSet();
  if (strcasecmp(set.c_str(), "UTF-8") == 0) return Utf8Glyphs();
  const iconv_t to_set = iconv_open(set.c_str(), "UTF-8");
  Glyphs glyphs;
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (to_set == reinterpret_cast<iconv_t>(-1) ||
        !Encode(to_set, Utf8Glyphs().of[c], &glyphs.of[c])) {
      glyphs.of[c] = std::string(1, Cp437ToAscii(byte));
    }
  }
  if (to_set != reinterpret_cast<iconv_t>(-1)) iconv_close(to_set);
  NoteBytesAsIs(glyphs);
  return glyphs;
}

// A terminal that TERM calls dumb, or none, takes no escape sequences.
bool TermCanDraw() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

const Glyphs& TerminalGlyphs() {
  static const Glyphs glyphs = GlyphsOfLocale();
  return glyphs;
}

bool StandardErrorIsJournal() {
  static const bool journal = [] {
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char rest = 0;
    struct stat st;
    return stream != nullptr &&
           std::sscanf(stream, "%llu:%llu%c", &device, &inode, &rest) == 2 &&
           fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device &&
           st.st_ino == inode;
  }();
  return journal;
}

// Standard error stays what it was at the first line: asked once, not for
// each line of a run that moves thousands of files.
const Glyphs& StandardErrorGlyphs() {
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  return terminal ? TerminalGlyphs() : Utf8Glyphs();
}

const Glyphs& StandardOutputGlyphs() {
  static const bool terminal = isatty(STDOUT_FILENO) != 0;
  return terminal ? TerminalGlyphs() : Utf8Glyphs();
}

// The screen is drawn on /dev/tty, whose own node tells no terminal: a
// terminal on standard output is that one when it is the session's
// controlling terminal, which only the controlling terminal says it is.
bool StandardOutputIsTerminal() {
  pid_t session = 0;
  return tty >= 0 && isatty(STDOUT_FILENO) != 0 &&
         ioctl(STDOUT_FILENO, TIOCGSID, &session) == 0 &&
         session == getsid(0);
}

bool StandardOutputIsStandardError() {
  struct stat out;
  struct stat err;
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool OpenTerminal() {
  CloseTerminal();
  if (!TermCanDraw()) return false;
  // The controlling terminal, not standard output: redirecting the program's
  // output captures nothing, as on DOS.
  tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return tty >= 0;
}

void CloseTerminal() {
  if (tty >= 0) ::close(tty);
  tty = -1;
}

int WriteTerminal(std::string_view bytes) {
  if (tty < 0) return kOk;
  return WriteAll(tty, bytes);
}

TerminalSize TerminalSizeNow() {
  winsize ws{};
  TerminalSize size;
  if (tty >= 0 && ioctl(tty, TIOCGWINSZ, &ws) == 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
  }
  return size;
}

int WriteStandardError(std::string_view bytes) {
  return WriteAll(STDERR_FILENO, bytes);
}

int WriteStandardOutput(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes);
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, bytes);
  ::close(fd);
}

}  // namespace dos
