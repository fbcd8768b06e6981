/*
 * Compares the first word, exactly and with case, to the two information words and prints the
 * answer.
 */
#include "common/program_info.h"

#include <cstdio>

std::string_view ProgramVersion() { return TW_VERSION; }

bool AnswerInfoWord(const ProgramInfo& info, int argc, char** argv) {
  if (argc < 2) return false;
  const std::string_view word = argv[1];
  if (word == "--help") {
    std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
    return true;
  }
  if (word == "--version") {
    // The views need not end in a null byte, so each length is passed.
    std::printf("%.*s %.*s\n", static_cast<int>(info.name.size()),
                info.name.data(), static_cast<int>(ProgramVersion().size()),
                ProgramVersion().data());
    return true;
  }
  return false;
}
