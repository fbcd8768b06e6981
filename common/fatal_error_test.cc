/*
 * Checks how a run ends on an I/O error or a termination signal, at once or held back by an open
 * commit. Each test makes a temporary folder, lets a death-test child run to its end, then reads
 * in the parent what the child left on disk, since nothing the child changes in memory comes back.
 * The marker file shows how far the child got, the screen dump what it displayed.
 */
#include "common/fatal_error.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/status_screen.h"
#include "platform/dos_console.h"
#include "platform/dos_system.h"
#include "tests/converter_run.h"

namespace {

std::string marker_path;

void LeaveMarker() { std::ofstream(marker_path) << "ran"; }

// A file that is missing reads as empty, so a marker never written fails the comparison with
// "ran".
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FatalErrorDeathTest, ReportsTheErrorAndEndsWithItsNumber) {
  char dir[] = "/tmp/twfatal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string dump = std::string(dir) + "/screen";
  marker_path = std::string(dir) + "/marker";

  // The environment is set inside the child, so it doesn't leak into the tests that follow.
  // CheckIo(0) has to return for the 101 to be reached.
  EXPECT_EXIT(
      {
        setenv("TWSCREEN_DUMP", dump.c_str(), 1);
        setenv("TWCLOCK", "09:05:03", 1);
        dos::ConsoleInit(false);
        ShowTitle("Tarnwick to FXUUCICO Converter");
        OpenStatusWindow();
        dos::AddExitProc(LeaveMarker);
        CheckIo(0, "C:\\FX\\SPOOL\\NEIGHBR\\1BCDEFGH.CMD");
        CheckIo(101, "C:\\FX\\SPOOL\\NEIGHBR\\1BCDEFGH.CMD");
      },
      ::testing::ExitedWithCode(101), "");

  Screen screen;
  screen.cells = Slurp(dump);
  EXPECT_EQ(screen.Row(6),
            "09:05:03  I/O error 101 (Disk write error): "
            "C:\\FX\\SPOOL\\NEIGHBR\\1BCDEFGH.CMD");
  EXPECT_EQ(screen.Row(7), "");
  EXPECT_EQ(screen.Row(5), "Tarnwick to FXUUCICO Converter");
  EXPECT_EQ(Slurp(marker_path), "ran");
  std::filesystem::remove_all(dir);
}

TEST(FatalErrorDeathTest, AnErrorWithoutAFileNameNamesNone) {
  char dir[] = "/tmp/twfatal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string dump = std::string(dir) + "/screen";
  EXPECT_EXIT(
      {
        setenv("TWSCREEN_DUMP", dump.c_str(), 1);
        setenv("TWCLOCK", "23:00:59", 1);
        dos::ConsoleInit(false);
        OpenStatusWindow();
        FatalIoError(5, "");
      },
      ::testing::ExitedWithCode(5), "");
  Screen screen;
  screen.cells = Slurp(dump);
  EXPECT_EQ(screen.Row(6), "23:00:59  I/O error 5 (Access denied)");
  std::filesystem::remove_all(dir);
}

// The screen is a view, the files are the truth: a status line refused
// while a job's files move ends the run only once the job is whole.
TEST(FatalErrorDeathTest, AScreenFailureInACommitEndsTheRunAtItsEnd) {
  char dir[] = "/tmp/twfatal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  marker_path = std::string(dir) + "/marker";
  // Each wrong turn has its own status: 2 if the commit waits before anything failed, 3 if the
  // refused screen goes unnoticed, 0 if EndCommit returns. 101 rather than 5 shows that the first
  // failure is kept.
  EXPECT_EXIT(
      {
        dos::ConsoleInit(false);
        BeginCommit();
        if (EndWaits()) std::exit(2);
        CheckScreen(101);
        CheckScreen(5);
        if (!EndWaits()) std::exit(3);
        LeaveMarker();
        EndCommit();
        std::exit(0);
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(Slurp(marker_path), "ran");
  std::filesystem::remove_all(dir);
}

// Commits nest: the signal that would end the run waits for the outermost.
TEST(FatalErrorDeathTest, ASignalInACommitWaitsForItsEnd) {
  char dir[] = "/tmp/twfatal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  marker_path = std::string(dir) + "/marker";
  // The inner EndCommit only lowers the depth from 2 to 1, so SIGTERM must stay held until the
  // marker is written; the outer one lets it through.
  EXPECT_EXIT(
      {
        BeginCommit();
        BeginCommit();
        raise(SIGTERM);
        if (!EndWaits()) std::exit(2);
        EndCommit();
        LeaveMarker();
        EndCommit();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(Slurp(marker_path), "ran");
  std::filesystem::remove_all(dir);
}

}  // namespace
