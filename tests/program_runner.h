// Runs a built program as a separate process, without a controlling
// terminal, and collects what it leaves behind.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not end normally
  std::string out;     // standard output
  std::string err;     // standard error
};

struct ProgramRun {
  std::string program;            // host path
  std::vector<std::string> args;  // without the program itself
  std::string cwd;                // host folder; empty keeps the test's
  // Extra environment entries "NAME=value"; they override inherited ones.
  std::vector<std::string> env;
  // Largest file the program may write, in bytes; a write beyond it fails
  // (EFBIG, with SIGXFSZ ignored). Negative: no limit. With a limit the
  // standard error comes through a pipe, which the limit does not touch.
  long long file_size_limit = -1;
};

ProgramResult RunProgram(const ProgramRun& run);

// Host path of a program built into the bin folder.
std::string BinPath(const std::string& name);
