// Runs of tw2fx cut short in the middle of a job (killed, ended by a signal,
// their screen or their standard error gone, a move failing): every job is
// whole after the next run at the latest, and the screen says only what
// happened.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/converter_run.h"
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
      TossUnder({"-e", "inject=renameat2:signal=KILL:when=2"});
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
        {"-e", std::string("inject=renameat2:signal=") + signal + ":when=1"});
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
// back either, so no line says it did, and the next run finishes the pair.
TEST_F(InterruptedTest, BackIsSaidOnlyWhenTheFileIsBack) {
  const ConverterResult failed =
      TossUnder({"-e", "inject=renameat2:error=EBUSY:when=2+"});
  EXPECT_EQ(failed.exit_code, 0) << failed.err;
  EXPECT_EQ(StatusMessages(failed.err),
            (std::vector<std::string>{MovingIn("QB0001.X", "X_0001"),
                                      MovingIn("XB0001.D", "D_0001")}));

  EXPECT_EQ(Toss(),
            std::vector<std::string>{MovingIn("XB0001.D", "D_0001")});
  EXPECT_EQ(Contents(kGatewayIn), kArrived);
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

}  // namespace
