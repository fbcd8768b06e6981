#include "common/command_line.h"

#include <gtest/gtest.h>

namespace {

struct WordCase {
  const char* word;
  FirstWord kind;
};

TEST(CommandLineTest, OnlyWordsWithADashAreOptions) {
  const WordCase cases[] = {
      {"--help", FirstWord::kHelp},
      {"-h", FirstWord::kHelp},
      {"--version", FirstWord::kVersion},
      // Misspelt, or of other tools: refused, never a real run.
      {"--HELP", FirstWord::kUnknownOption},
      {"--versions", FirstWord::kUnknownOption},
      {"-V", FirstWord::kUnknownOption},
      {"-n", FirstWord::kUnknownOption},
      {"--dry-run", FirstWord::kUnknownOption},
      {"-", FirstWord::kUnknownOption},
      // Mode words and a scheduler's own words start a run.
      {"TOSS", FirstWord::kRun},
      {"scan", FirstWord::kRun},
      {"help", FirstWord::kRun},
      {"hourly-run", FirstWord::kRun},
      {"", FirstWord::kRun},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(ClassifyFirstWord(c.word), c.kind) << c.word;
  }
}

}  // namespace
