// tw2uupc installed on a run's drive beside COMMAND.COM and a UUPC_SYS.EXE
// of the test's own, which records the words of every call and the swap
// file it finds in the current directory, and then answers as the test
// chose: through the real UUPC_SYS.EXE, with a given answer file, or not at
// all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter_run.h"

using Words = std::vector<std::string>;

class UupcInstall {
 public:
  // Installs into `folder` (relative to the drive root) of `run`'s drive.
  explicit UupcInstall(ConverterRun& run, std::string_view folder = "BIN");

  // Every later call writes `content` as the answer file TWOUT.TXT.
  void Answer(std::string_view content);
  // Every later call writes no answer file.
  void AnswerNothing();
  // Every later call asks the real UUPC_SYS.EXE (the first choice).
  void AnswerAsUupcSys();

  // The words of each call since the last look, in the order of the calls.
  std::vector<Words> Lookups();
  // For each call since the last look, the size of SWAP.$$$ in the current
  // directory while it ran, or "none".
  std::vector<std::string> SwapFiles();

  // A run of the installed tw2uupc, ready to be changed before it starts.
  ProgramRun Prepare(const std::vector<std::string>& args = {},
                     std::string_view cwd = "GATE") const;
  ConverterResult Run(const std::vector<std::string>& args = {},
                      std::string_view cwd = "GATE");
  // Runs the installed tw2uupc with the mode word `mode`, expects the run
  // to end in order with nothing on standard output and no answer file
  // left, and gives its status lines; the whole result goes to `result`.
  std::vector<std::string> RunInOrder(const std::string& mode,
                                      ConverterResult* result);

 private:
  // The lines of a record file of the drive, which goes.
  std::vector<std::string> TakeLines(const char* relative);

  ConverterRun& run_;
  std::string folder_;
  std::optional<std::string> answer_file_;  // host path; empty: none
};

// The words tw2uupc passes to UUPC_SYS.EXE for `name` between gwnode and
// hubsys.
Words LookupOf(std::string_view name);
// What the real UUPC_SYS.EXE answers for `name` between gwnode and hubsys,
// with "\" between levels; empty when it gives no answer.
std::string UupcSysAnswer(std::string_view name);
