#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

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
      {"-n", FirstWord::kDryRun},
      {"--dry-run", FirstWord::kDryRun},
      {"--dry", FirstWord::kUnknownOption},
      {"--json", FirstWord::kJson},
      {"--JSON", FirstWord::kUnknownOption},
      {"-N", FirstWord::kUnknownOption},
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

// The dry-run option stands before or after the mode word; the first word
// without a dash is the mode word, and later ones are passed over.
TEST(CommandLineTest, TheDryRunOptionAndTheModeWordComeInEitherOrder) {
  struct LineCase {
    std::vector<const char*> words;
    std::string_view mode;
    bool dry;
  };
  const LineCase cases[] = {
      {{}, "", false},
      {{"SCAN"}, "SCAN", false},
      {{"-n", "SCAN"}, "SCAN", true},
      {{"SCAN", "--dry-run"}, "SCAN", true},
      {{"--dry-run"}, "", true},
      {{"toss", "hourly", "-n"}, "toss", true},
      {{"hourly", "SCAN"}, "hourly", false},
  };
  for (const LineCase& c : cases) {
    std::vector<char*> argv{const_cast<char*>("tw2fx")};
    for (const char* word : c.words) argv.push_back(const_cast<char*>(word));
    const RunWords words =
        ReadRunWords(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(words.mode_word, c.mode) << argv.size();
    EXPECT_EQ(words.dry_run, c.dry) << argv.size();
  }
}

}  // namespace
