#include "platform/console_sink.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

bool OpenTerminal() {
  CloseTerminal();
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

void WriteHostFile(const std::string& path, std::string_view bytes) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, bytes);
  ::close(fd);
}

}  // namespace dos
