#include "common/command_line.h"

#include <cstdio>

#include "common/run_status.h"

FirstWord ClassifyFirstWord(std::string_view word) {
  if (word == "--help" || word == "-h") return FirstWord::kHelp;
  if (word == "--version") return FirstWord::kVersion;
  if (word == "--dry-run" || word == "-n") return FirstWord::kDryRun;
  if (word == "--json") return FirstWord::kJson;
  if (word.starts_with("-")) return FirstWord::kUnknownOption;
  return FirstWord::kRun;
}

RunWords ReadRunWords(int argc, char** argv) {
  RunWords words;
  bool moded = false;
  for (int i = 1; i < argc; ++i) {
    const FirstWord kind = ClassifyFirstWord(argv[i]);
    if (kind == FirstWord::kDryRun) words.dry_run = true;
    if (kind == FirstWord::kJson) words.json = true;
    if (kind == FirstWord::kRun && !moded) {
      words.mode_word = argv[i];
      moded = true;
    }
  }
  return words;
}

namespace {

bool AnswerWord(const ProgramInfo& info, std::string_view word, int* status) {
  const int name = static_cast<int>(info.name.size());
  switch (ClassifyFirstWord(word)) {
    case FirstWord::kRun:
    case FirstWord::kDryRun:
    case FirstWord::kJson:
      return false;
    case FirstWord::kHelp:
      std::fwrite(info.usage.data(), 1, info.usage.size(), stdout);
      *status = kRunDone;
      return true;
    case FirstWord::kVersion:
      std::printf("%.*s %.*s\n", name, info.name.data(),
                  static_cast<int>(ProgramVersion().size()),
                  ProgramVersion().data());
      *status = kRunDone;
      return true;
    case FirstWord::kUnknownOption:
      std::fprintf(stderr, "%.*s: %.*s is no option of %.*s\nTry --help\n",
                   name, info.name.data(), static_cast<int>(word.size()),
                   word.data(), name, info.name.data());
      *status = kRunUsage;
      return true;
  }
  return false;
}

}  // namespace

bool AnswerOptionWord(const ProgramInfo& info, int argc, char** argv,
                      int* status) {
  for (int i = 1; i < argc; ++i) {
    if (AnswerWord(info, argv[i], status)) return true;
  }
  const RunWords words = ReadRunWords(argc, argv);
  if (words.json && !words.dry_run) {
    const int name = static_cast<int>(info.name.size());
    std::fprintf(stderr,
                 "%.*s: --json lists what a dry run would do; give -n too\n"
                 "Try --help\n",
                 name, info.name.data());
    *status = kRunUsage;
    return true;
  }
  return false;
}
