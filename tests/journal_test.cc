// Standard error as systemd's journal stream: each line starts with its
// priority, as sd-daemon(3) has it, so that journalctl -p tells an error
// from a routine line; on any other standard error no line carries one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter_run.h"

namespace {

namespace fs = std::filesystem;

// Runs with JOURNAL_STREAM naming the device and inode of the run's own
// standard error, as systemd sets it for a service, or `other` instead.
ConverterResult RunOnStream(ConverterRun& run, const std::string& program,
                            const std::string& cwd,
                            const std::string& other = "") {
  ProgramRun prepared =
      run.Prepare(program, {}, cwd);
  prepared.env.push_back("TW=C:\\" + cwd);
  const std::string stream =
      other.empty() ? "$(stat -L -c %d:%i /proc/self/fd/2)" : other;
  prepared.wrapper = {"sh", "-c",
                      "JOURNAL_STREAM=" + stream + " exec \"$@\"", "sh"};
  return run.Run(prepared);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run_.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ConverterRun run_;
};

TEST_F(JournalTest, EveryMoveIsRoutine) {
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    SCOPED_TRACE(program);
    const ConverterResult result = RunOnStream(
        run_, program, std::string(program) == "tw2fx" ? "GATE" : "UUGATE");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 11u) << result.err;
    EXPECT_TRUE(lines.back().starts_with("<6>Done: 2 jobs in, "))
        << lines.back();
    lines.pop_back();
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.starts_with("<6>09:05:03  Moving ")) << line;
    }
  }
}

TEST_F(JournalTest, AnErrorAndAJobLeftWaitingAreRankedSo) {
  // A file of the transport's in the place of a job's data file: the job
  // waits.
  run_.Drive().WriteFile("FX/SPOOL/NEIGHBR/1A000123.DAT", "taken");
  const ConverterResult waits = RunOnStream(run_, "tw2fx", "GATE");
  bool waiting = false;
  std::vector<std::string> wait_lines = Lines(waits.err);
  ASSERT_FALSE(wait_lines.empty());
  // The summary tells of the job left waiting.
  EXPECT_EQ(wait_lines.back(),
            "<4>Done: 2 jobs in, 3 out; 1 waits (1 place taken)");
  wait_lines.pop_back();
  for (const std::string& line : wait_lines) {
    EXPECT_TRUE(line.starts_with("<6>09:05:03  Moving ") ||
                line.starts_with("<4>09:05:03  "))
        << line;
    waiting = waiting || line.starts_with("<4>");
  }
  EXPECT_TRUE(waiting) << waits.err;

  fs::remove(run_.Drive().Host("GATE/TW.CFG"));
  const ConverterResult broken = RunOnStream(run_, "tw2fx", "GATE");
  EXPECT_NE(broken.exit_code, 0);
  const std::vector<std::string> lines = Lines(broken.err);
  ASSERT_EQ(lines.size(), 2u) << broken.err;
  EXPECT_EQ(lines[0], "<3>09:05:03  Error in the configuration. Aborting.");
  // The file and what is wrong with it: an error too.
  EXPECT_TRUE(lines[1].starts_with("<3>09:05:03  ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("\\TW.CFG is missing")) << lines[1];
}

// Only the stream JOURNAL_STREAM names is the journal: lines that go
// elsewhere (a file, cron's mail) stay plain.
TEST_F(JournalTest, AnyOtherStandardErrorGetsPlainLines) {
  const ConverterResult result = RunOnStream(run_, "tw2fx", "GATE", "1:2");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.back(), "Done: 2 jobs in, 4 out; none waits");
  lines.pop_back();
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("09:05:03  Moving ")) << line;
  }
}

}  // namespace
