// "--help" ("-h") and "--version" of the converters: an answer on standard
// output and nothing else; any other first word with a dash is refused,
// touching nothing; every other first word still starts a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConverters[] = {"tw2fx", "tw2uupc"};

// Every file and folder below the drive root with its content.
std::map<std::string, std::string> Tree(const TempDrive& drive) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(drive.Root())) {
    const std::string relative =
        fs::relative(entry.path(), drive.Root()).string();
    tree[relative] = entry.is_regular_file() ? drive.ReadFile(relative) : "/";
  }
  return tree;
}

// Wine would find the host's strace through Z:, and cannot run it.
bool HaveStrace() {
#ifdef _WIN32
  return false;
#else
  return fs::exists("/usr/bin/strace");
#endif
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class InfoWordsTest : public ::testing::TestWithParam<const char*> {
 protected:
  InfoWordsTest() {
    run_.WriteConfig(ConfigFields{});
    run_.Drive().WriteFile("GATE/SPOOL/GWNODE/1A000123.DAT", "data\n");
    run_.Drive().WriteFile("FX/SPOOL/NEIGHBR/X/X.NEIGHBRC0001", "F D.x\n");
  }
  ~InfoWordsTest() override {
    std::error_code ec;
    fs::remove(trace_, ec);
  }

  // Runs the converter with `word`; under strace, when there is one, with
  // every file-related system call logged to `trace_`.
  ConverterResult RunWith(const std::string& word) {
    ProgramRun program = run_.Prepare(GetParam(), {word});
    if (HaveStrace()) {
      program.args = {"-f",   "-qq",           "-e", "trace=%file,%desc", "-o",
                      trace_, program.program, word};
      program.program = "/usr/bin/strace";
      // LeakSanitizer cannot work under ptrace.
      program.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    return run_.Run(program);
  }

  ConverterRun run_;
  const std::string trace_ = run_.Drive().Root() + ".trace";
};

TEST_P(InfoWordsTest, HelpAndVersionPrintAndTouchNothing) {
  const std::string name = GetParam();
  const auto before = Tree(run_.Drive());
  for (const std::string word : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(word);
    const ConverterResult result = RunWith(word);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    if (word == "--version") {
      EXPECT_EQ(result.out, name + " " + TW_VERSION + "\n");
    } else {
      EXPECT_TRUE(result.out.starts_with(
          "Usage: " + name + " [-n | --dry-run [--json]] [TOSS | SCAN]\n"))
          << result.out;
      EXPECT_TRUE(result.out.ends_with("See " + name + "(1).\n"));
    }
    // No screen: neither the dump nor the terminal was opened.
    EXPECT_EQ(result.screen.cells, "");
    EXPECT_EQ(Tree(run_.Drive()), before);
    if (HaveStrace()) {
      const std::string trace = ReadHostFile(trace_);
      EXPECT_NE(trace.find("execve("), std::string::npos) << trace;
      EXPECT_EQ(trace.find("TW.CFG"), std::string::npos) << trace;
      EXPECT_EQ(trace.find("/dev/tty"), std::string::npos) << trace;
      EXPECT_EQ(trace.find(run_.Drive().Root()), std::string::npos) << trace;
    }
  }
}

// A misspelt option, or one of another tool's, makes no run: a usage error
// that looks for no TW.CFG, draws nothing and touches no file.
TEST_P(InfoWordsTest, AnUnknownOptionIsRefusedAndTouchesNothing) {
  const std::string name = GetParam();
  const auto before = Tree(run_.Drive());
  for (const std::string word : {"--dry", "-N", "--HELP", "-V", "-"}) {
    SCOPED_TRACE(word);
    const ConverterResult result = RunWith(word);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              name + ": " + word + " is no option of " + name + "\nTry --help\n");
    EXPECT_EQ(result.screen.cells, "");
    EXPECT_EQ(Tree(run_.Drive()), before);
    if (HaveStrace()) {
      const std::string trace = ReadHostFile(trace_);
      EXPECT_EQ(trace.find("TW.CFG"), std::string::npos) << trace;
      EXPECT_EQ(trace.find("/dev/tty"), std::string::npos) << trace;
      EXPECT_EQ(trace.find(run_.Drive().Root()), std::string::npos) << trace;
    }
  }
}

// Schedulers may pass words of their own: a word without a dash starts a
// run, as every word but the mode words always did.
TEST_P(InfoWordsTest, AnyOtherWordStartsARun) {
  run_.Drive().WriteFile("GATE/TW.CFG", "too short");
  for (const std::string word : {"help", "hourly", "Toss-it"}) {
    SCOPED_TRACE(word);
    const ConverterResult result = run_.Run(GetParam(), {word});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(StatusMessages(result.err),
              (std::vector<std::string>{"Error in the configuration. Aborting.",
                                        "C:\\GATE\\TW.CFG is 9 bytes, not 6320"}));
    EXPECT_EQ(result.screen.cells.size(), 4000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Converters, InfoWordsTest,
                         ::testing::ValuesIn(kConverters));

}  // namespace
