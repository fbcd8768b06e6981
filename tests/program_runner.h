// Runs a built program as a separate process, without a controlling
// terminal (on Windows without a console), and collects what it leaves
// behind. program_runner.cc is the POSIX half, program_runner_win32.cc the
// Windows one, which has no file size limit, held pipe or terminal run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not end normally
  int signal = 0;      // the signal that ended it, if one did
  bool timed_out = false;  // it was stopped after its time limit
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
  // A command that runs the program, such as strace with its options; the
  // program and its arguments follow it. Found along PATH.
  std::vector<std::string> wrapper;
  // Standard error is a pipe whose reader has gone, as with `| head -n 1`
  // once head has its line.
  bool error_pipe_closed = false;
  // Above 0: standard error is a pipe of one page that holds only this
  // many bytes more when the run starts, so the run blocks in the write
  // that would overflow it until `while_running` returns and the pipe is
  // drained; what the run wrote is still in `err`.
  std::size_t error_pipe_room = 0;
  // Called with that pipe's reading end while the run goes on.
  std::function<void(int)> while_running;
  // Seconds after which the run and everything it started are killed.
  int time_limit = 60;
};

// Returns once the run and every process it started have ended.
ProgramResult RunProgram(const ProgramRun& run);

#ifndef _WIN32
// What a program drew on a pseudo terminal, its controlling terminal.
struct TerminalRun {
  int exit_code = -1;  // -1 when it did not end normally
  std::string drawn;
};

// Runs a program (with its wrapper and folder) on a pseudo terminal of the
// given size, with only the run's environment, TERM=xterm and LANG=C.UTF-8;
// an entry of the run's environment replaces these, and one of a name
// alone ("TERM") leaves that variable out.
TerminalRun RunOnTerminal(const ProgramRun& run, unsigned short columns,
                          unsigned short rows);
#endif

// Host path of a program built into the bin folder.
std::string BinPath(const std::string& name);

// Whether strace is installed, for the tests that fail system calls or stop
// a run with it.
bool HaveStrace();
// A wrapper that runs the program under strace with `options` (such as
// "-e", "inject=rename:error=EIO"), quietly.
std::vector<std::string> Strace(const std::vector<std::string>& options);
// strace options that trace the calls on the host file `host_path`. strace
// matches a path as the call gives it, and a call relative to an open
// folder gives the file's name alone, so both are traced.
std::vector<std::string> TraceFile(const std::string& host_path);
