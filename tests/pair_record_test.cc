// The pair record in the gateway's inbound folder as tw2fx finds it at the
// start of a run: one of ours, whole or cut short while it was written, is
// settled and the job moves; anything else stays, and every run says so
// and ends with 65.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kRecord[] = "GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";
constexpr char kGatewayInDos[] = "C:\\GATE\\SPOOL\\NEIGHBR\\";

const Files kJob = {{"QB0001.X", "U user neighbr\r\nF D.neighbrB0001\r\n"},
                    {"XB0001.D", "data\r\n"}};

class PairRecordTest : public ::testing::Test {
 protected:
  PairRecordTest() {
    run_.WriteConfig(ConfigFields{});
    for (const auto& [name, content] : kJob) {
      run_.Drive().WriteFile(In(kTransport, name), content);
    }
  }
  // The record a run killed at its first move leaves, the job unmoved.
  std::string RecordOfARunKilled() {
    ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
    program.wrapper = Strace({"-e", "inject=renameat2:signal=KILL:when=1"});
    EXPECT_EQ(run_.Run(program).signal, SIGKILL);
    EXPECT_EQ(Contents(run_.Drive(), kTransport), kJob);
    return run_.Drive().ReadFile(kRecord);
  }

  ConverterRun run_;
};

TEST_F(PairRecordTest, OursIsSettledWholeOrCutShortAndTheJobMoves) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string whole = RecordOfARunKilled();
  ASSERT_TRUE(whole.starts_with("TW PAIRMOVE 2\r\n")) << whole;
  std::string torn_end = whole;
  torn_end[whole.size() - 4] ^= 1;
  std::string changed_body = whole;
  changed_body[20] ^= 1;
  const struct {
    const char* what;
    std::string text;
  } records[] = {
      {"whole", whole},
      {"empty", ""},
      {"cut short in its first line", whole.substr(0, 6)},
      {"cut short before its end line", whole.substr(0, whole.size() - 14)},
      {"cut short in its end line", whole.substr(0, whole.size() - 3)},
      {"an end line that is not this record's", torn_end},
      {"a body that its end line does not cover", changed_body},
  };
  for (const auto& record : records) {
    SCOPED_TRACE(record.what);
    run_.Drive().WriteFile(kRecord, record.text);
    for (const auto& [name, content] : kJob) {
      run_.Drive().WriteFile(In(kTransport, name), content);
    }
    const ConverterResult result = run_.Run("tw2fx", {"TOSS"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              (std::vector<std::string>{
                  Moving(std::string(kTransportDos) + "QB0001.X",
                         std::string(kGatewayInDos) + "X_0001"),
                  Moving(std::string(kTransportDos) + "XB0001.D",
                         std::string(kGatewayInDos) + "D_0001")}));
    EXPECT_EQ(run_.Drive().List(kGatewayIn),
              (std::vector<std::string>{"D_0001", "X_0001"}));
    EXPECT_TRUE(run_.Drive().List(kTransport).empty());
    for (const char* moved : {"D_0001", "X_0001"}) {
      std::remove(run_.Drive().Host(In(kGatewayIn, moved)).c_str());
    }
  }
}

// What the disk holds after a crash: the record before any of its pair's
// moves, and the moves before the record's erasure. Where the file system
// keeps that order by itself, the record's bytes are only sent ahead and
// the folder is flushed once, after the last batch.
TEST_F(PairRecordTest, ItIsOnTheDiskBeforeItsMovesAndGoesAfterThem) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string trace = run_.Drive().Root() + ".trace";
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  program.wrapper = {"strace", "-qq", "-y", "-o", trace, "-e",
                     "trace=fsync,fdatasync,sync_file_range,renameat2,unlink,"
                     "unlinkat"};
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string folder = run_.Drive().Host(kGatewayIn) + ">";
  const std::string record = run_.Drive().Host(kRecord) + ">";
  std::vector<std::string> steps;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const bool flush =
        line.starts_with("fsync(") || line.starts_with("fdatasync(") ||
        (line.starts_with("sync_file_range(") &&
         line.find("SYNC_FILE_RANGE_WAIT_AFTER") != std::string::npos);
    if (flush && line.find(record) != std::string::npos) {
      steps.push_back("flush the record");
    } else if (flush && line.find(folder) != std::string::npos) {
      steps.push_back("flush the folder");
    } else if (line.starts_with("renameat2(")) {
      steps.push_back(line.find("\"X_0001\"") != std::string::npos
                          ? "move X_0001"
                          : "move D_0001");
    } else if (line.starts_with("unlink") &&
               line.find("PAIRMOVE.$$$") != std::string::npos) {
      steps.push_back("erase the record");
    }
  }
  std::remove(trace.c_str());
  const std::vector<std::string> expected =
      dos::KeepsOrder("C:\\")
          ? std::vector<std::string>{"flush the record", "move X_0001",
                                     "move D_0001", "erase the record",
                                     "flush the folder"}
          : std::vector<std::string>{"flush the record", "flush the folder",
                                     "move X_0001",      "move D_0001",
                                     "flush the folder", "erase the record"};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(run_.Drive().List(kGatewayIn),
            (std::vector<std::string>{"D_0001", "X_0001"}));
}

// Each received job is named as one that waits, and the summary counts it.
TEST_F(PairRecordTest, AForeignOneStaysAndEveryRunSaysSo) {
  const std::string line =
      std::string("Jobs wait: ") + kGatewayInDos +
      "PAIRMOVE.$$$ is no record of ours; see whose it is, then move it out "
      "of that folder";
  const std::string job_line = std::string(kTransportDos) +
                               "QB0001.X waits: " + kGatewayInDos +
                               "PAIRMOVE.$$$ is no record of ours";
  for (const std::string& foreign :
       {std::string("[pairs]\r\nfirst=1\r\n"), std::string("\0\0\x01\xff", 4),
        std::string("TW PAIRMOVE 1\r\nEND\r\n")}) {
    run_.Drive().WriteFile(kRecord, foreign);
    for (const char* mode : {"TOSS", "SCAN", ""}) {
      SCOPED_TRACE(mode);
      const ConverterResult result =
          run_.Run("tw2fx", *mode == '\0' ? std::vector<std::string>{}
                                          : std::vector<std::string>{mode});
      EXPECT_EQ(result.exit_code, 65) << result.err;
      const bool inbound = std::string_view(mode) != "SCAN";
      const std::vector<std::string> told =
          inbound ? std::vector<std::string>{line, job_line}
                  : std::vector<std::string>{line};
      EXPECT_EQ(StatusMessages(result.err), told);
      EXPECT_TRUE(result.err.ends_with(
          inbound ? "Stopped with status 65: 0 jobs in, 0 out; 1 waits (1 "
                    "foreign pair record)\n"
                  : "Stopped with status 65: 0 jobs in, 0 out; none waits\n"))
          << result.err;
      EXPECT_EQ(Contents(run_.Drive(), kTransport), kJob);
      EXPECT_EQ(run_.Drive().ReadFile(kRecord), foreign);
      EXPECT_EQ(run_.Drive().List(kGatewayIn),
                std::vector<std::string>{"PAIRMOVE.$$$"});
    }
  }
}

}  // namespace
