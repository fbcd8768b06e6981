// A heavy writer beside the benchmark: another program on the same file
// system that keeps a few gigabytes waiting for the disk, as a gateway
// host's mail store, logs and databases do. Flushes that wait for the whole
// file system pay for its data; flushes of one's own files should not.
#pragma once

#include <sys/types.h>

#include <string>

struct DirtyWriter {
  pid_t pid = -1;
  std::string file;
};

// Starts a process that writes `megabytes` into a file of `dir` and goes
// on rewriting it, so that the kernel always holds about that much (or its
// limit of dirty data) unwritten. It ends by itself after `seconds` or when
// this process ends.
bool StartDirtyWriter(const std::string& dir, long megabytes, double seconds,
                      DirtyWriter* writer);
// Stops the writer and removes its file.
void StopDirtyWriter(DirtyWriter* writer);
