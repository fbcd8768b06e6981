// A converter's command line, looked at before a run starts. Every word
// that begins with "-" is an option, wherever it stands: "--help" (or "-h")
// and "--version" are answered at once, "--dry-run" (or "-n") makes the run
// a dry one, "--json" makes a dry run list its jobs as JSON (it is refused
// without "--dry-run": it moves nothing itself), and any other is no option
// of ours, a usage error that touches nothing, so that a misspelt option
// never makes a real run. The first word without a dash is the mode word;
// further words without one are passed over (schedulers may pass words of
// their own).
#pragma once

#include <string_view>

#include "common/program_info.h"

enum class FirstWord {
  kRun,
  kHelp,
  kVersion,
  kDryRun,
  kJson,
  kUnknownOption
};

FirstWord ClassifyFirstWord(std::string_view word);

// What the words ask of a run that starts.
struct RunWords {
  std::string_view mode_word;  // empty: none
  bool dry_run = false;
  bool json = false;
};
RunWords ReadRunWords(int argc, char** argv);

// Answers a command line that starts no run, at its first word that asks
// for it: the usage or the version line goes to standard output (status
// 0), an unknown option's line (or that of "--json" without a dry run)
// and "Try --help" to standard error (status 2). True when it answered,
// with the status the program ends with in `status`; nothing else was
// done.
bool AnswerOptionWord(const ProgramInfo& info, int argc, char** argv,
                      int* status);
