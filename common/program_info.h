// "--help" and "--version": the two first words no scheduler passes, so
// they can be answered before a run starts without taking any other word
// from the programs' own command line.
#pragma once

#include <string_view>

struct ProgramInfo {
  std::string_view name;   // as the version line shows it, e.g. "tw2fx"
  std::string_view usage;  // the whole text "--help" prints
};

// The version the build gives every program of the package.
std::string_view ProgramVersion();

// True when the first word is "--help" or "--version": the usage or the
// version line has then gone to standard output, and nothing else was done.
bool AnswerInfoWord(const ProgramInfo& info, int argc, char** argv);
