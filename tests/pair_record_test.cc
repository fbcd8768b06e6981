// The pair record in the gateway's inbound folder as tw2fx finds it at the
// start of a run: one of ours, whole or cut short while it was written, is
// settled and the job moves; anything else stays, and every run says so
// and ends with 65.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

// The same two folders in both forms: paths relative to the drive for the test's own reads and
// writes, and below them the DOS paths the program prints in its messages.
constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kRecord[] = "GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";
constexpr char kGatewayInDos[] = "C:\\GATE\\SPOOL\\NEIGHBR\\";

// One received job: the execute file names D.neighbrB0001, and XB0001.D with the same B0001 is
// that data file. The tests compare the whole transport folder with this to show that nothing
// moved.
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
#ifndef _WIN32
  // The record a run killed at its first move leaves, the job unmoved.
  std::string RecordOfARunKilled() {
    ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
    program.wrapper = Strace({"-e", "inject=" + MoveCall() + ":signal=KILL:when=1"});
    EXPECT_EQ(run_.Run(program).signal, SIGKILL);
    EXPECT_EQ(Contents(run_.Drive(), kTransport), kJob);
    return run_.Drive().ReadFile(kRecord);
  }
#endif

  ConverterRun run_;
};

#ifndef _WIN32  // strace kills the run; Windows has no strace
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
#endif

#ifndef _WIN32  // strace watches the run; Windows has no strace
// What the disk holds after a crash: the record before any of its pair's
// moves, and the moves before the record's erasure. Where the file system
// keeps that order by itself, the record's bytes are only sent ahead and
// the folder is flushed once, after the last batch.
TEST_F(PairRecordTest, ItIsOnTheDiskBeforeItsMovesAndGoesAfterThem) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string trace = run_.Drive().Root() + ".trace";
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  program.wrapper = {"strace", "-qq", "-y", "-o", trace, "-e",
                     "trace=fsync,fdatasync,sync_file_range,renameat2,linkat,"
                     "unlink,unlinkat"};
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string folder = run_.Drive().Host(kGatewayIn) + ">";
  const std::string record = run_.Drive().Host(kRecord) + ">";
  const std::string left = run_.Drive().Host(kTransport) + ">";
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
    } else if (flush && line.find(left) != std::string::npos) {
      steps.push_back("flush the folder they left");
    } else if (line.starts_with("renameat2(") || line.starts_with("linkat(")) {
      steps.push_back(line.find("\"X_0001\"") != std::string::npos
                          ? "move X_0001"
                          : "move D_0001");
    } else if (line.starts_with("unlink") &&
               line.find("PAIRMOVE.$$$") != std::string::npos) {
      steps.push_back("erase the record");
    }
  }
  std::remove(trace.c_str());
  // Where a move to another folder goes in two steps, each puts the new
  // name on the disk before the old one goes; the names the files left are
  // on the disk before the record goes, or the next run would take them
  // for new jobs.
  const std::vector<std::string> expected =
      dos::KeepsOrder("C:\\")
          ? std::vector<std::string>{"flush the record", "move X_0001",
                                     "move D_0001", "erase the record",
                                     "flush the folder"}
      : dos::MovesInTwoSteps("C:\\")
          ? std::vector<std::string>{"flush the record",
                                     "flush the folder",
                                     "move X_0001",
                                     "flush the folder",
                                     "move D_0001",
                                     "flush the folder",
                                     "flush the folder",
                                     "flush the folder they left",
                                     "erase the record"}
          : std::vector<std::string>{"flush the record",
                                     "flush the folder",
                                     "move X_0001",
                                     "move D_0001",
                                     "flush the folder",
                                     "flush the folder they left",
                                     "erase the record"};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(run_.Drive().List(kGatewayIn),
            (std::vector<std::string>{"D_0001", "X_0001"}));
}
#endif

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

// A record of the present form around `body`: its header, and its end line
// with the checksum anyone can compute.
std::string WithChecksum(const std::string& body) {
  const std::string text = "TW PAIRMOVE 2\r\n" + body;
  uint32_t hash = 2166136261u;
  for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return text + "END " + digits + "\r\n";
}

// A pair's six lines: the execute file's move, then the data file's.
std::string PairLines(const std::string& execute, const std::string& data,
                      const std::string& number = "0050",
                      const std::string& shown = "") {
  return execute + "\r\n" + kGatewayInDos + "X_" + number + "\r\n" + shown +
         "\r\n" + data + "\r\n" + kGatewayInDos + "D_" + number +
         "\r\n\r\n";
}

const std::string kExecuteFile = std::string(kTransportDos) + "QB0001.X";
const std::string kDataFile = std::string(kTransportDos) + "XB0001.D";

enum class Planted { kText, kFolder, kFifo, kLink };

struct PlantedRecord {
  const char* what;
  Planted kind;
  std::string text;
};

void PrintTo(const PlantedRecord& planted, std::ostream* out) {
  *out << planted.what;
}

// Whatever lies under the record's name, it is trusted only for naming
// moves of a job of the run's own folders: no other is made, nothing
// outside the spool changes, and every run says so and ends with 65.
class PlantedRecordTest : public PairRecordTest,
                          public ::testing::WithParamInterface<PlantedRecord> {
};

TEST_P(PlantedRecordTest, MovesNothingAndEveryRunSaysSo) {
  const PlantedRecord& planted = GetParam();
  const Files outside = {{"OUT/VICTIM.TXT", "victim"},
                         {"FX/SPOOL/SECRET", "one level up"}};
  for (const auto& [name, content] : outside) {
    run_.Drive().WriteFile(name, content);
  }
  // A file the put-back of a pair would take: named by the record's first
  // step as moved, its second step's target taken.
  run_.Drive().WriteFile(In(kGatewayIn, "X_0050"), "planted");
  const std::string config = run_.Drive().ReadFile("GATE/TW.CFG");
  const std::string record = run_.Drive().Host(kRecord);
  switch (planted.kind) {
    case Planted::kText:
      run_.Drive().WriteFile(kRecord, planted.text);
      break;
    case Planted::kFolder:
      run_.Drive().MakeDir(kRecord);
      break;
#ifdef _WIN32
    case Planted::kFifo:
      GTEST_SKIP() << "Windows has no FIFO in a folder";
    case Planted::kLink:
      GTEST_SKIP()
          << "Windows makes a symbolic link only with a privilege a user lacks";
#else
    case Planted::kFifo:
      ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
      break;
    case Planted::kLink:
      ASSERT_EQ(symlink(run_.Drive().Host("OUT/VICTIM.TXT").c_str(),
                        record.c_str()),
                0);
      break;
#endif
  }
  // The record's line, then that of the received job it keeps waiting.
  const std::vector<std::string> lines = {
      std::string("Jobs wait: ") + kGatewayInDos +
          "PAIRMOVE.$$$ is no record of ours; see whose it is, then move it "
          "out of that folder",
      std::string(kTransportDos) + "QB0001.X waits: " + kGatewayInDos +
          "PAIRMOVE.$$$ is no record of ours"};
  for (const char* mode : {"TOSS", "", "TOSS"}) {
    SCOPED_TRACE(mode);
    const ConverterResult result =
        run_.Run("tw2fx", *mode == '\0' ? std::vector<std::string>{}
                                        : std::vector<std::string>{mode});
    EXPECT_EQ(result.exit_code, 65) << result.err;
    EXPECT_EQ(StatusMessages(result.err), lines);
    EXPECT_EQ(Contents(run_.Drive(), kTransport), kJob);
    EXPECT_EQ(Contents(run_.Drive(), "OUT"),
              (Files{{"VICTIM.TXT", "victim"}}));
    EXPECT_EQ(run_.Drive().ReadFile("FX/SPOOL/SECRET"), "one level up");
    EXPECT_EQ(run_.Drive().ReadFile("GATE/TW.CFG"), config);
    EXPECT_EQ(run_.Drive().List("GATE"),
              (std::vector<std::string>{"SPOOL", "TW.CFG"}));
    EXPECT_EQ(run_.Drive().List(kGatewayIn),
              (std::vector<std::string>{"PAIRMOVE.$$$", "X_0050"}));
    EXPECT_EQ(run_.Drive().ReadFile(In(kGatewayIn, "X_0050")), "planted");
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::symlink_status(record)));
    if (planted.kind == Planted::kText) {
      EXPECT_EQ(run_.Drive().ReadFile(kRecord), planted.text);
    }
  }
}

const std::string kVictim = "C:\\OUT\\VICTIM.TXT";

INSTANTIATE_TEST_SUITE_P(
    Records, PlantedRecordTest,
    ::testing::Values(
        PlantedRecord{"a source outside the spool", Planted::kText,
                      WithChecksum(PairLines(kVictim, kDataFile))},
        PlantedRecord{"the same in the earlier form", Planted::kText,
                      PairLines(kVictim, kDataFile) + "END\r\n"},
        PlantedRecord{"a source through ..", Planted::kText,
                      WithChecksum(PairLines(
                          std::string(kTransportDos) + "..\\..\\..\\OUT\\VICTIM.TXT",
                          kDataFile))},
        PlantedRecord{"a source one level up", Planted::kText,
                      WithChecksum(PairLines(kExecuteFile,
                                             "C:\\FX\\SPOOL\\SECRET"))},
        PlantedRecord{"a device as source", Planted::kText,
                      WithChecksum(PairLines(
                          std::string(kTransportDos) + "AUX", kDataFile))},
        PlantedRecord{"a device with an extension", Planted::kText,
                      PairLines(std::string(kTransportDos) + "nul.x",
                                kDataFile) +
                          "END\r\n"},
        PlantedRecord{"another drive", Planted::kText,
                      WithChecksum(PairLines(
                          "D:\\FX\\SPOOL\\NEIGHBR\\QB0001.X", kDataFile))},
        PlantedRecord{"a slash", Planted::kText,
                      WithChecksum(PairLines(
                          std::string(kTransportDos) + "QB0001.X/../../OUT",
                          kDataFile))},
        PlantedRecord{"TW.CFG itself", Planted::kText,
                      WithChecksum(PairLines("C:\\GATE\\TW.CFG", kDataFile))},
        PlantedRecord{"a put-back outside the spool", Planted::kText,
                      WithChecksum(PairLines("C:\\OUT\\NEW.TXT", kDataFile) +
                                   PairLines(kExecuteFile,
                                             std::string(kTransportDos) +
                                                 "NUL",
                                             "0051"))},
        PlantedRecord{"a status line that names another file",
                      Planted::kText,
                      WithChecksum(PairLines(kExecuteFile, kDataFile, "0051",
                                             kVictim))},
        PlantedRecord{"one file twice", Planted::kText,
                      WithChecksum(PairLines(kExecuteFile, kExecuteFile))},
        PlantedRecord{"a folder", Planted::kFolder, ""},
        PlantedRecord{"a FIFO", Planted::kFifo, ""},
        PlantedRecord{"a link", Planted::kLink, ""}),
    [](const ::testing::TestParamInfo<PlantedRecord>& param) {
      std::string name;
      for (const char c : std::string(param.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

}  // namespace
