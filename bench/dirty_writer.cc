/*
 * Forks a child that rewrites one file in chunks of a megabyte until its time is up.
 * StartDirtyWriter records the file name and the child's pid, and StopDirtyWriter needs both to
 * kill, reap and unlink. The child leaves through _exit or a signal, so it never runs exit
 * handlers copied from the parent.
 */
#include "bench/dirty_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr std::size_t kChunk = 1 << 20;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void Write(const std::string& file, long megabytes,
                        double seconds) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) _exit(1);
  std::vector<char> chunk(kChunk);
  const double end = Now() + seconds;
  for (long round = 0; Now() < end; ++round) {
    for (char& c : chunk) c = static_cast<char>(round);
    for (long mb = 0; mb < megabytes && Now() < end; ++mb) {
      if (pwrite(fd, chunk.data(), chunk.size(),
                 static_cast<off_t>(mb) * static_cast<off_t>(kChunk)) < 0) {
        _exit(1);
      }
    }
  }
  _exit(0);
}

}  // namespace

bool StartDirtyWriter(const std::string& dir, long megabytes, double seconds,
                      DirtyWriter* writer) {
  writer->file = dir + "/dirty_writer.dat";
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Never outlives the benchmark, even one killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died between fork and prctl sends no death signal; a changed parent pid shows
    // that case.
    if (getppid() != parent) _exit(1);
    Write(writer->file, megabytes, seconds);
  }
  writer->pid = pid;
  return true;
}

void StopDirtyWriter(DirtyWriter* writer) {
  if (writer->pid > 0) {
    kill(writer->pid, SIGKILL);
    while (waitpid(writer->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // With -1 here a second call skips the kill, which could hit a reused pid.
    writer->pid = -1;
  }
  if (!writer->file.empty()) unlink(writer->file.c_str());
}
