// Runs of tw2fx cut short in the middle of a job (killed, ended by a signal,
// their screen or their standard error gone, a move failing): every job is
// whole after the next run at the latest, and the screen says only what
// happened.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";
constexpr char kGatewayInDos[] = "C:\\GATE\\SPOOL\\NEIGHBR\\";

const std::string kExecute = "U user neighbr\r\nF D.neighbrB0001\r\n";
const std::string kData = "From: sysop@neighbr\r\n\r\nHello.\r\n";
const Files kJob = {{"QB0001.X", kExecute}, {"XB0001.D", kData}};
const Files kArrived = {{"D_0001", kData}, {"X_0001", kExecute}};

std::string MovingIn(const std::string& transport_name,
                     const std::string& gateway_name) {
  return Moving(kTransportDos + transport_name, kGatewayInDos + gateway_name);
}

class InterruptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    run_.WriteConfig(ConfigFields{});
    for (const auto& [name, content] : kJob) {
      Drive().WriteFile(In(kTransport, name), content);
    }
  }

  TempDrive& Drive() { return run_.Drive(); }
  Files Contents(const char* dir) { return ::Contents(Drive(), dir); }
  // The inbound pass under strace with `options`.
  ConverterResult TossUnder(const std::vector<std::string>& options) {
    ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
    program.wrapper = Strace(options);
    return run_.Run(program);
  }
  std::vector<std::string> Toss() {
    const ConverterResult result = run_.Run("tw2fx", {"TOSS"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return StatusMessages(result.err);
  }

  ConverterRun run_;
};

// Killed between the execute file's move and the data file's: the next
// run finishes the pair before anything else.
TEST_F(InterruptedTest, ThePairOfARunKilledHalfWayIsFinishedNextTime) {
  const ConverterResult killed =
      TossUnder({"-e", "inject=" + MoveCall() + ":signal=KILL:when=2"});
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(Contents(kGatewayIn).count("X_0001"), 1u);
  EXPECT_EQ(Contents(kTransport).count("XB0001.D"), 1u);

  EXPECT_EQ(Toss(),
            std::vector<std::string>{MovingIn("XB0001.D", "D_0001")});
  EXPECT_EQ(Contents(kGatewayIn), kArrived);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

// Termination and hang-up wait while a pair moves.
TEST_F(InterruptedTest, ASignalToEndTheRunWaitsForThePair) {
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    const ConverterResult ended = TossUnder(
        {"-e", "inject=" + MoveCall() + ":signal=" + signal + ":when=1"});
    EXPECT_NE(ended.signal, 0);
    EXPECT_EQ(Contents(kGatewayIn), kArrived);
    EXPECT_TRUE(Drive().List(kTransport).empty());
    for (const auto& [name, content] : kJob) {
      ASSERT_EQ(rename(Drive().Host(In(kGatewayIn, name == "QB0001.X"
                                                       ? "X_0001"
                                                       : "D_0001"))
                           .c_str(),
                       Drive().Host(In(kTransport, name)).c_str()),
                0);
    }
  }
}

// A signal that comes while the first of two pairs moves: the run ends
// once that pair is whole and its record gone; the second waits for the
// next run, which numbers it after the first.
TEST_F(InterruptedTest, ASignalEndsABatchOfPairsBetweenTwo) {
  const std::string second_execute = "F D.neighbrB0002\r\n";
  Drive().WriteFile(In(kTransport, "QB0002.X"), second_execute);
  Drive().WriteFile(In(kTransport, "XB0002.D"), "second");
  const ConverterResult ended =
      TossUnder({"-e", "inject=" + MoveCall() + ":signal=TERM:when=1"});
  EXPECT_EQ(ended.signal, SIGTERM);
  const std::vector<std::string> said = StatusMessages(ended.err);
  ASSERT_EQ(said.size(), 2u) << ended.err;
  const Files gateway = Contents(kGatewayIn);
  EXPECT_EQ(gateway.size(), 2u);
  EXPECT_EQ(gateway.count("X_0001") + gateway.count("D_0001"), 2u);
  EXPECT_EQ(Drive().List(kTransport).size(), 2u);

  EXPECT_EQ(Toss().size(), 2u);
  const Files arrived = Contents(kGatewayIn);
  EXPECT_EQ(arrived.size(), 4u);
  EXPECT_EQ(arrived.count("X_0002") + arrived.count("D_0002"), 2u);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

// As with `tw2fx 2>&1 | head -n 1`: the transcript is only a copy.
TEST_F(InterruptedTest, AClosedPipeOnStandardErrorEndsNothing) {
  Drive().WriteFile(In(kGatewayOut, "ABCDEFGH.CMD"),
                    "S bb cc dd ee ff gg\r\nS pp qq rr ss tt uu\r\n");
  ProgramRun program = run_.Prepare("tw2fx");
  program.error_pipe_closed = true;
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Contents(kGatewayIn), kArrived);
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
  EXPECT_EQ(Drive().List(kTransport),
            std::vector<std::string>{"1BCDEFGH.CMD"});
}

// The terminal refuses the data file's status line (the 11th write to it,
// after eight for the title and two for the execute file's line): the run
// ends with the write error, but only once the pair is whole.
TEST_F(InterruptedTest, AScreenThatFailsMidPairEndsTheRunAfterIt) {
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  program.wrapper = Strace({"-P", "/dev/tty", "-e",
                            "inject=write:error=EIO:when=11+"});
  const TerminalRun result = RunOnTerminal(program, 80, 25);
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_NE(result.drawn.find(MovingIn("QB0001.X", "X_0001")),
            std::string::npos);
  EXPECT_EQ(Contents(kGatewayIn), kArrived);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

// Every rename from the data file's on fails: the execute file cannot go
// back either, so no line says it did (but one says it stays where it is),
// and the next run finishes the pair.
TEST_F(InterruptedTest, BackIsSaidOnlyWhenTheFileIsBack) {
  const ConverterResult failed =
      TossUnder({"-e", "inject=" + MoveCall() + ":error=EBUSY:when=2+"});
  EXPECT_EQ(failed.exit_code, 74) << failed.err;
  EXPECT_EQ(StatusMessages(failed.err),
            (std::vector<std::string>{
                MovingIn("QB0001.X", "X_0001"), MovingIn("XB0001.D", "D_0001"),
                "Moving " + std::string(kTransportDos) +
                    "XB0001.D failed: Access denied (error 5); it stays",
                "Moving " + std::string(kGatewayInDos) +
                    "X_0001 failed: Access denied (error 5); it stays"}));

  EXPECT_EQ(Toss(),
            std::vector<std::string>{MovingIn("XB0001.D", "D_0001")});
  EXPECT_EQ(Contents(kGatewayIn), kArrived);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

// Three queued jobs of a command file and a data file each, whose command
// files one batch hands over.
class InterruptedBatchTest : public ::testing::Test {
 protected:
  static constexpr int kJobs = 3;

  void SetUp() override {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    run_.WriteConfig(ConfigFields{});
    Queue();
  }
  // The jobs queued afresh, and FXUUCICO's folder empty.
  void Queue() {
    std::filesystem::remove_all(Drive().Host(kTransport));
    for (int k = 1; k <= kJobs; ++k) {
      Drive().WriteFile(In(kGatewayOut, Gateway(k, "CMD")),
                        "S bb cc dd ee ff gg\r\nS pp qq rr ss tt uu\r\n");
      Drive().WriteFile(In(kGatewayOut, Gateway(k, "DAT")),
                        "data " + std::to_string(k) + "\r\n");
    }
  }

  static std::string Gateway(int k, const std::string& extension) {
    return "ABCDEFG" + std::to_string(k) + "." + extension;
  }
  static std::string Transport(int k, const std::string& extension) {
    return "1BCDEFG" + std::to_string(k) + "." + extension;
  }
  // Host path of the unfinished command file of job `k`.
  std::string Unfinished(int k) {
    return Drive().Host(In(kTransport, Transport(k, "$$$")));
  }
  TempDrive& Drive() { return run_.Drive(); }
  // What a run must leave: every job where FXUUCICO takes it.
  Files Delivered() {
    Files files;
    for (int k = 1; k <= kJobs; ++k) {
      const std::string stem = "1BCDEFG" + std::to_string(k);
      files[Transport(k, "CMD")] = "S " + stem + ".DAT cc dd ee " + stem +
                                   ".DAT gg\r\nS " + stem + ".XQT qq rr ss " +
                                   stem + ".XQT uu\r\n";
      files[Transport(k, "DAT")] = "data " + std::to_string(k) + "\r\n";
    }
    return files;
  }
  ConverterResult ScanUnder(const std::vector<std::string>& options) {
    ProgramRun program = run_.Prepare("tw2fx", {"SCAN"});
    program.wrapper = Strace(options);
    return run_.Run(program);
  }
  // The next run finishes every job.
  void ExpectTheNextRunFinishes() {
    const ConverterResult next = run_.Run("tw2fx", {"SCAN"});
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(Contents(Drive(), kTransport), Delivered());
    EXPECT_TRUE(Drive().List(kGatewayOut).empty());
  }

  ConverterRun run_;
};

// Each cut point of a batch: killed or failing between the flush of the
// batch's files and the renames, between renames, between the renames and
// the deletions of the gateway's copies, or between those.
TEST_F(InterruptedBatchTest, EveryCutOfABatchIsRepairedByTheNextRun) {
  struct Cut {
    const char* what;
    std::vector<std::string> options;  // for strace; the path filled in
    int path_job;                      // 0: no path; -k: job k's gateway copy
    int exit_code;                     // -1 killed
    std::vector<std::string> transport;
    std::vector<std::string> gateway_commands;
  };
  const std::vector<std::string> all_data = {"1BCDEFG1.DAT", "1BCDEFG2.DAT",
                                             "1BCDEFG3.DAT"};
  const std::vector<std::string> all_named = {"1BCDEFG1.CMD", "1BCDEFG1.DAT",
                                              "1BCDEFG2.CMD", "1BCDEFG2.DAT",
                                              "1BCDEFG3.CMD", "1BCDEFG3.DAT"};
  const std::vector<std::string> all_commands = {"ABCDEFG1.CMD", "ABCDEFG2.CMD",
                                                 "ABCDEFG3.CMD"};
  // Where the file system keeps order the folders are flushed once, after
  // the gateway's copies are gone: a cut there finds the batch handed over.
  const bool in_order = dos::KeepsOrder("C:\\");
  // Where moves to another folder go in two steps, each data file's move
  // flushes FXUUCICO's folder first: the batch's flush comes after those.
  const std::string batch_flush =
      dos::MovesInTwoSteps("C:\\") ? ":when=" + std::to_string(kJobs + 1) : "";
  // A build without Linux's rename that never replaces checks, then renames.
  const std::string rename_call =
      kPortablePosix ? "inject=renameat" : "inject=renameat2";
  const std::vector<Cut> cuts = {
      {"killed after the flush, before the first rename",
       {"-e", rename_call + ":signal=KILL"},
       1,
       -1,
       {"1BCDEFG1.$$$", "1BCDEFG1.DAT", "1BCDEFG2.$$$", "1BCDEFG2.DAT",
        "1BCDEFG3.$$$", "1BCDEFG3.DAT"},
       all_commands},
      {"killed between two renames",
       {"-e", rename_call + ":signal=KILL"},
       2,
       -1,
       {"1BCDEFG1.CMD", "1BCDEFG1.DAT", "1BCDEFG2.$$$", "1BCDEFG2.DAT",
        "1BCDEFG3.$$$", "1BCDEFG3.DAT"},
       all_commands},
      in_order ? Cut{"killed at the folders' flush, after the deletions",
                     {"-e", "inject=fsync:signal=KILL" + batch_flush},
                     0,
                     -1,
                     all_named,
                     {}}
               : Cut{"killed after the renames, before the folder's flush",
                     {"-e", "inject=fsync:signal=KILL" + batch_flush},
                     0,
                     -1,
                     all_named,
                     all_commands},
      {"killed between two deletions",
       {"-e", "inject=unlink,unlinkat:signal=KILL"},
       -2,
       -1,
       all_named,
       {"ABCDEFG2.CMD", "ABCDEFG3.CMD"}},
      // Its flush is a wait for its write-back where the journal keeps
      // the order, else an fdatasync.
      {"the flush of a command file fails",
       {"-e", "inject=fdatasync,sync_file_range:error=EIO"},
       0,
       101,
       all_data,
       all_commands},
      in_order ? Cut{"the folders' flush fails, after the deletions",
                     {"-e", "inject=fsync:error=EIO" + batch_flush},
                     0,
                     101,
                     all_named,
                     {}}
               : Cut{"the folder's flush fails",
                     {"-e", "inject=fsync:error=EIO" + batch_flush},
                     0,
                     0,
                     all_named,
                     all_commands},
      {"a rename fails",
       {"-e", rename_call + ":error=EBUSY"},
       2,
       74,
       {"1BCDEFG1.CMD", "1BCDEFG1.DAT", "1BCDEFG2.DAT", "1BCDEFG3.CMD",
        "1BCDEFG3.DAT"},
       {"ABCDEFG2.CMD"}},
      {"a write of the second command file fails",
       {"-e", "inject=write:error=ENOSPC"},
       2,
       101,
       {"1BCDEFG1.DAT", "1BCDEFG2.DAT"},
       all_commands},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    // A RAM disk's files are not flushed, so no flush of theirs can fail.
    if (OnRamDisk(Drive().Root()) &&
        cut.options.back().find("fdatasync") != std::string::npos) {
      continue;
    }
    std::vector<std::string> options = cut.options;
    if (cut.path_job != 0) {
      const std::vector<std::string> traced = TraceFile(
          cut.path_job > 0
              ? Unfinished(cut.path_job)
              : Drive().Host(In(kGatewayOut, Gateway(-cut.path_job, "CMD"))));
      options.insert(options.begin(), traced.begin(), traced.end());
    }
    const ConverterResult cut_run = ScanUnder(options);
    if (cut.exit_code < 0) {
      EXPECT_EQ(cut_run.signal, SIGKILL);
    } else {
      EXPECT_EQ(cut_run.exit_code, cut.exit_code) << cut_run.err;
    }
    EXPECT_EQ(Drive().List(kTransport), cut.transport);
    std::vector<std::string> gateway_commands;
    for (const std::string& name : Drive().List(kGatewayOut)) {
      if (name.ends_with(".CMD")) gateway_commands.push_back(name);
    }
    EXPECT_EQ(gateway_commands, cut.gateway_commands);
    ExpectTheNextRunFinishes();
    Queue();
  }
}

// Termination waits for the batch under way, which takes no further job
// then: the job whose command file was being written arrives whole, the
// others stay for the next run.
TEST_F(InterruptedBatchTest, ASignalToEndTheRunEndsTheBatchEarly) {
  std::vector<std::string> options = TraceFile(Unfinished(1));
  options.insert(options.end(), {"-e", "inject=openat:signal=TERM"});
  const ConverterResult ended = ScanUnder(options);
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"1BCDEFG1.CMD", "1BCDEFG1.DAT"}));
  EXPECT_EQ(Drive().List(kGatewayOut),
            (std::vector<std::string>{"ABCDEFG2.CMD", "ABCDEFG2.DAT",
                                      "ABCDEFG3.CMD", "ABCDEFG3.DAT"}));
  ExpectTheNextRunFinishes();
}

// The break keys are ignored, as on DOS: one pressed while a batch is
// under way does not end the run.
TEST_F(InterruptedBatchTest, ABreakKeyDoesNotEndTheRun) {
  std::vector<std::string> options = TraceFile(Unfinished(1));
  options.insert(options.end(), {"-e", "inject=openat:signal=INT"});
  const ConverterResult run = ScanUnder(options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Contents(Drive(), kTransport), Delivered());
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
}

// The terminal refuses the first status line (after the eight writes of
// the title): the run ends with the write error once that job is whole,
// its command file under its name, and takes no further job.
TEST_F(InterruptedBatchTest, AScreenThatFailsEndsTheBatchEarly) {
  ProgramRun program = run_.Prepare("tw2fx", {"SCAN"});
  program.wrapper =
      Strace({"-P", "/dev/tty", "-e", "inject=write:error=EIO:when=9+"});
  const TerminalRun result = RunOnTerminal(program, 80, 25);
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"1BCDEFG1.CMD", "1BCDEFG1.DAT"}));
  EXPECT_EQ(Drive().List(kGatewayOut).size(), 4u);
  ExpectTheNextRunFinishes();
}

}  // namespace
