// The first word of a converter's command line, looked at before a run
// starts. "--help" (or "-h") and "--version" are answered at once; any
// other word that begins with "-" is no option of ours, and a usage error
// that touches nothing, so that a misspelt option never makes a real run;
// every other word, or none, starts the run, which takes it as its mode
// word (schedulers may pass words of their own).
#pragma once

#include <string_view>

#include "common/program_info.h"

enum class FirstWord { kRun, kHelp, kVersion, kUnknownOption };

FirstWord ClassifyFirstWord(std::string_view word);

// Answers a first word that starts no run: the usage or the version line
// goes to standard output (status 0), an unknown option's line and "Try
// --help" to standard error (status 2). True when it answered, with the
// status the program ends with in `status`; nothing else was done.
bool AnswerOptionWord(const ProgramInfo& info, int argc, char** argv,
                      int* status);
