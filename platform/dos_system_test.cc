#include "platform/dos_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_console.h"

namespace dos {
namespace {

// Runs `body` in a child process and gives its exit code and what it wrote
// to the pipe `ChildOut()` names.
struct ChildResult {
  // Stays -1 when the child did not exit by itself, for instance when a signal killed it.
  int exit_code = -1;
  std::string out;
};

// Set only in the child. It is global because an ExitProc is a plain function pointer, so the
// lambdas registered as one cannot capture it.
int child_fd = -1;

// Writes straight to the pipe without buffering, so the text arrives even if the process ends
// without flushing.
void Say(const char* text) {
  if (::write(child_fd, text, std::char_traits<char>::length(text)) < 0) {
    _exit(99);
  }
}

template <typename Body>
ChildResult RunChild(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child_fd = fds[1];
    body();
    // Reached only if the body returns, which a body ending in Terminate or TerminateNow does not
    // do.
    _exit(98);
  }
  // While the parent held a write end, its read loop would not see the end of the pipe.
  close(fds[1]);
  ChildResult result;
  char buffer[256];
  ssize_t n;
  // The pipe is drained before the wait: a child blocked on a full pipe could not end.
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

TEST(DosSystemTest, TerminateRunsTheExitProceduresInReverseOrder) {
  const ChildResult result = RunChild([] {
    AddExitProc([] { Say("first "); });
    AddExitProc([] { Say("second "); });
    AddExitProc([] { Say("third "); });
    Terminate(42);
  });
  EXPECT_EQ(result.exit_code, 42);
  EXPECT_EQ(result.out, "third second first ");
}

// Terminate(0) takes the last registered procedure first. Its nested Terminate(7) runs the
// remaining "outer" and exits with 7, so control does not come back to the first call.
TEST(DosSystemTest, AnExitProcedureThatTerminatesLetsTheRestRun) {
  const ChildResult result = RunChild([] {
    AddExitProc([] { Say("outer "); });
    AddExitProc([] {
      Say("failing ");
      Terminate(7);
    });
    Terminate(0);
  });
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.out, "failing outer ");
}

TEST(DosSystemTest, TerminateNowBypassesTheExitProcedures) {
  const ChildResult result = RunChild([] {
    AddExitProc([] { Say("ran"); });
    TerminateNow(254);
  });
  EXPECT_EQ(result.exit_code, 254);
  EXPECT_EQ(result.out, "");
}

TEST(DosSystemTest, TerminateWritesTheScreenDump) {
  char dir_template[] = "/tmp/twdump-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dump = std::string(dir_template) + "/screen";
  const ChildResult result = RunChild([&] {
    setenv("TWSCREEN_DUMP", dump.c_str(), 1);
    ConsoleInit(false);
    SetTextAttribute(0x1E);
    GotoXY(3, 2);
    if (ConsoleWrite("Hi") != 0) _exit(97);
    Terminate(0);
  });
  EXPECT_EQ(result.exit_code, 0);
  std::ifstream in(dump, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string cells = bytes.str();
  // 80 columns by 25 rows, with a character byte and an attribute byte per cell.
  ASSERT_EQ(cells.size(), 4000u);
  // GotoXY counts from 1, so column 3 of row 2 is cell 80 + 2, at byte 164.
  EXPECT_EQ(cells.substr((80 + 2) * 2, 4), "H\x1Ei\x1E");
  EXPECT_EQ(cells.substr(0, 2), " \x07");
  unlink(dump.c_str());
  rmdir(dir_template);
}

TEST(DosSystemTest, WithoutATerminalTheTranscriptGoesToStandardError) {
  const ChildResult result = RunChild([] {
    setsid();  // no controlling terminal any more
    // Standard error now leads into the pipe, so the transcript ends up in result.out.
    dup2(child_fd, STDERR_FILENO);
    ConsoleInit(true);
    ConsoleTranscript("09:05:03  \xC9\xCD\xBB ready", LinePriority::kInfo);
    Terminate(0);
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "09:05:03  ╔═╗ ready\n");
}

TEST(DosSystemTest, ModelOnlyConsoleDropsTheTranscript) {
  const ChildResult result = RunChild([] {
    dup2(child_fd, STDERR_FILENO);
    ConsoleInit(false);
    ConsoleTranscript("dropped", LinePriority::kError);
    Terminate(0);
  });
  EXPECT_EQ(result.out, "");
}

TEST(DosSystemTest, TheClockCanBeFixed) {
  setenv("TWCLOCK", "09:05:03", 1);
  const TimeOfDay fixed = LocalTime();
  EXPECT_EQ(fixed.hour, 9);
  EXPECT_EQ(fixed.minute, 5);
  EXPECT_EQ(fixed.second, 3);
  // Malformed or out-of-range settings fall back to the real clock, whose value cannot be
  // predicted, so only ranges are checked.
  for (const char* bad : {"24:00:00", "9:05:03", "09:60:00", "ab:cd:ef", ""}) {
    setenv("TWCLOCK", bad, 1);
    const TimeOfDay now = LocalTime();
    EXPECT_TRUE(now.hour >= 0 && now.hour < 24) << bad;
    EXPECT_TRUE(now.minute >= 0 && now.minute < 60) << bad;
  }
  unsetenv("TWCLOCK");
}

TEST(DosSystemTest, GetEnvGivesEmptyForAnUnsetName) {
  setenv("TW_TEST_VALUE", "C:\\GATE", 1);
  EXPECT_EQ(GetEnv("TW_TEST_VALUE"), "C:\\GATE");
  unsetenv("TW_TEST_VALUE");
  EXPECT_EQ(GetEnv("TW_TEST_VALUE"), "");
}

TEST(DosSystemTest, OwnPathIsTheExecutableInDosForm) {
  const std::string own = OwnPath();
  ASSERT_GE(own.size(), 3u);
  EXPECT_TRUE(own[0] >= 'A' && own[0] <= 'Z') << own;
  EXPECT_EQ(own.substr(1, 2), ":\\") << own;
  // Ties the test to the name of the test executable; renaming that binary means changing this
  // string.
  EXPECT_EQ(own.substr(own.find_last_of('\\') + 1), "platform_tests");
  EXPECT_EQ(own.find('/'), std::string::npos) << own;
}

// The name comes from the host's list of users, without the C library's
// lookups, which a statically linked program cannot make.
TEST(DosSystemTest, UserNameIsTheLoginNameOfTheRunningUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  EXPECT_EQ(UserName(), "root");
  const ChildResult result = RunChild([] {
    constexpr uid_t kNobody = 65534;
    if (setuid(kNobody) != 0) _exit(2);
    _exit(UserName() == "nobody" ? 0 : 1);
  });
  EXPECT_EQ(result.exit_code, 0);
}

TEST(DosSystemTest, TheBreakKeyDoesNotStopTheRun) {
  const ChildResult result = RunChild([] {
    IgnoreBreakKey();
    raise(SIGINT);
    raise(SIGQUIT);
    Say("still running");
    TerminateNow(0);
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "still running");
}

// SIGTERM stays pending during the hold. Setting it to SIG_IGN discards it, so the release does
// not kill the child and it reaches exit code 0.
TEST(DosSystemTest, ASignalHeldBackIsSeenWaiting) {
  const ChildResult result = RunChild([] {
    HoldEndingSignals();
    raise(SIGWINCH);
    if (!EndingSignalWaits()) Say("a resize ends nothing; ");
    raise(SIGTERM);
    if (EndingSignalWaits()) Say("termination waits");
    // Ignoring it drops the waiting signal.
    signal(SIGTERM, SIG_IGN);
    ReleaseEndingSignals();
    TerminateNow(0);
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "a resize ends nothing; termination waits");
}

}  // namespace
}  // namespace dos
