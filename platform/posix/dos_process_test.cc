#include "platform/dos_process.h"

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// Where the recording child writes what it saw.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$0\"; pwd -P; printf '%s\\n' \"$TW_CHILD_VALUE\";"
    "  for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done;"
    "} > \"$TW_RECORD\"\n";

class ExecuteProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_.MakeDir("WORK");
    setenv("TW_RECORD", c_.Host("record.txt").c_str(), 1);
  }
  void TearDown() override { unsetenv("TW_RECORD"); }

  // The mode is set by chmod after the write, so the umask has no say in it. A failed ASSERT here
  // returns from this helper alone; the calling test goes on.
  void WriteProgram(const std::string& relative, const std::string& content,
                    mode_t mode = 0755) {
    c_.WriteFile(relative, content);
    ASSERT_EQ(chmod(c_.Host(relative).c_str(), mode), 0);
  }

  TempDrive c_{'C'};
};

// No child of a launch is left to reap.
bool NoChildLeft() {
  // With WNOHANG a child still running gives 0 and an unreaped one gives its number; -1 with
  // ECHILD means there is neither.
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The process numbers a child wrote, one a line.
std::vector<pid_t> PidsIn(const std::string& text) {
  std::istringstream in(text);
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// Signal 0 tests for existence without sending anything. A zombie still counts as alive, so a
// false result means the process was reaped as well as ended.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Children that would outlive the child unless the launch ends them: one in
// the child's group, one in a session of its own, one whose parent has
// ended. Each writes its number once it runs; none would end by itself.
constexpr char kLeaver[] =
    "#!/bin/sh\n"
    "sleep 1000 & echo $! >> \"$TW_RECORD\"\n"
    "setsid sh -c 'echo $$ >> \"$TW_RECORD\"; exec sleep 1000' &\n"
    "sh -c 'sleep 1000 & echo $! >> \"$TW_RECORD\"'\n"
    "while [ $(wc -l < \"$TW_RECORD\") -lt 3 ]; do :; done\n";

TEST_F(ExecuteProgramTest, RunsTheChildWithTheSplitTailWhereTheProgramIs) {
  WriteProgram("BIN/Rec.exe", kRecorder);
  c_.ChangeDir("WORK");
  setenv("TW_CHILD_VALUE", "from the parent", 1);
  // The tail holds a, three backslashes, a quote and b: the first two backslashes become one and
  // the third keeps the quote as text, giving a\"b. No shell reads the tail, so ;|&$(id) arrives
  // unchanged as one word.
  EXPECT_EQ(dos::ExecuteProgram("..\\bin\\REC.EXE",
                                " one \"two words\" a\\\\\\\"b ;|&$(id)"),
            0);
  unsetenv("TW_CHILD_VALUE");
  EXPECT_EQ(c_.ReadFile("record.txt"),
            c_.Host("BIN/Rec.exe") + "\n" + c_.Host("WORK") +
                "\nfrom the parent\n"
                "[one]\n[two words]\n[a\\\"b]\n[;|&$(id)]\n");
  EXPECT_EQ(dos::ChildReturnWord(), 0);
}

// A child's files are known to the calls after it, even within one look
// at changes: an answer a helper writes is found.
TEST_F(ExecuteProgramTest, WhatTheChildMadeIsFoundWithinOneLook) {
  WriteProgram("REC.EXE", kRecorder);
  dos::Search search;
  // The same miss is asked for repeatedly, so that an answer remembered from before the launch
  // would show up as a failure after it.
  for (int use = 0; use < 4; ++use) {
    EXPECT_EQ(dos::FindFirst("C:\\RECORD.TXT", 0, &search), dos::kNoMoreFiles);
  }
  const dos::OneLookAtChanges look;
  EXPECT_EQ(dos::FindFirst("C:\\RECORD.TXT", 0, &search), dos::kNoMoreFiles);
  ASSERT_EQ(dos::ExecuteProgram("C:\\REC.EXE", ""), 0);
  EXPECT_EQ(dos::FindFirst("C:\\RECORD.TXT", 0, &search), dos::kOk);
  EXPECT_EQ(search.found.name, "record.txt");
}

TEST_F(ExecuteProgramTest, AnEmptyTailGivesNoWords) {
  WriteProgram("REC.EXE", kRecorder);
  EXPECT_EQ(dos::ExecuteProgram("C:\\REC.EXE", "  "), 0);
  const std::string record = c_.ReadFile("record.txt");
  EXPECT_EQ(record.find('['), std::string::npos) << record;
}

struct EndCase {
  const char* script;
  uint16_t word;
};

TEST_F(ExecuteProgramTest, TheReturnWordTellsHowTheChildEnded) {
  // The child must start with a clean slate whatever the parent does about
  // the break key and which signals it blocks.
  struct sigaction ignore {}, old_int {};
  // An ignored signal stays ignored across exec, and so does a blocked one stay blocked. Were
  // either passed on, the script would survive its own kill and reach exit 77, giving 0x004D
  // instead of the expected word.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &old_mask);

  // The high byte is how the child ended, the low byte its exit code or signal number: SIGTERM is
  // 15 and counts as a break, hence 0x010F, while SIGKILL is 9 and counts as a critical error,
  // hence 0x0209.
  const EndCase cases[] = {
      {"exit 0", 0x0000},
      {"exit 3", 0x0003},
      {"exit 255", 0x00FF},
      {"kill -INT $$", 0x0102},
      {"kill -HUP $$", 0x0101},
      {"kill -TERM $$", 0x010F},
      {"kill -KILL $$", 0x0209},
      {"kill -USR1 $$", 0x020A},
  };
  for (const EndCase& c : cases) {
    WriteProgram("END.EXE",
                 std::string("#!/bin/sh\n") + c.script + "\nexit 77\n");
    EXPECT_EQ(dos::ExecuteProgram("C:\\END.EXE", ""), 0) << c.script;
    EXPECT_EQ(dos::ChildReturnWord(), c.word) << c.script;
  }

  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
}

TEST_F(ExecuteProgramTest, TheBreakKeyDoesNotStopTheParentWhileTheChildRuns) {
  // The launched script is a direct child of the test process, so $PPID is the caller, which has
  // to survive both signals.
  WriteProgram("BREAK.EXE", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\n");
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  EXPECT_EQ(dos::ExecuteProgram("C:\\BREAK.EXE", ""), 0);
  EXPECT_EQ(dos::ChildReturnWord(), 0);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ExecuteProgramTest, NothingTheChildStartedOutlivesTheLaunch) {
  if (kPortablePosix) GTEST_SKIP() << kNoSubreaper;
  const struct {
    const char* end;
    uint16_t word;
  } cases[] = {
      {"exit 4", 0x0004},
      {"kill -KILL $$", 0x0209},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    c_.WriteFile("record.txt", "");
    WriteProgram("LEAVER.EXE", std::string(kLeaver) + c.end + "\n");
    ASSERT_EQ(dos::ExecuteProgram("C:\\LEAVER.EXE", ""), 0);
    EXPECT_EQ(dos::ChildReturnWord(), c.word);
    const std::vector<pid_t> left = PidsIn(c_.ReadFile("record.txt"));
    ASSERT_EQ(left.size(), 3u);
    for (const pid_t pid : left) EXPECT_FALSE(Alive(pid)) << pid;
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST_F(ExecuteProgramTest, AChildPastTheTimeLimitIsEndedWithAllItStarted) {
  if (kPortablePosix) GTEST_SKIP() << kNoSubreaper;
  setenv("TWCHILD_LIMIT", "1", 1);
  c_.WriteFile("record.txt", "");
  WriteProgram("HANGS.EXE",
               std::string(kLeaver) + "trap '' TERM HUP INT\nsleep 1000\n");
  EXPECT_EQ(dos::ExecuteProgram("C:\\HANGS.EXE", ""), 0);
  unsetenv("TWCHILD_LIMIT");
  EXPECT_EQ(dos::ChildReturnWord(), dos::kTimeLimitEnd << 8);
  // On a busy host the limit may come before the child has made all three;
  // whatever it made by then is ended with it.
  const std::vector<pid_t> left = PidsIn(c_.ReadFile("record.txt"));
  ASSERT_LE(left.size(), 3u);
  for (const pid_t pid : left) EXPECT_FALSE(Alive(pid)) << pid;
  EXPECT_TRUE(NoChildLeft());
}

// A child of the caller's own that was there before the launch is not the
// launch's to end.
TEST_F(ExecuteProgramTest, TheCallersOwnChildrenAreLeftAlone) {
  int hold[2];
  ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
  const pid_t own = fork();
  if (own == 0) {
    // The child drops its own copy of the write end; otherwise its read would not see the end of
    // the pipe when the parent closes hold[1].
    close(hold[1]);
    char byte;
    _exit(read(hold[0], &byte, 1) == 0 ? 0 : 1);
  }
  close(hold[0]);
  WriteProgram("OK.EXE", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(dos::ExecuteProgram("C:\\OK.EXE", ""), 0);
  int status = -1;
  // 0 means the child exists and is still running: it was neither killed nor reaped by the launch.
  EXPECT_EQ(waitpid(own, &status, WNOHANG), 0);
  close(hold[1]);
  ASSERT_EQ(waitpid(own, &status, 0), own);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// On a terminal the child's group is in the foreground while it runs, so
// that the break key reaches it, and the caller's is again afterwards.
TEST_F(ExecuteProgramTest, TheChildHasTheTerminalWhileItRuns) {
  // Fields 5 and 8 of the stat line are the process group and the terminal's foreground group;
  // they are equal when the script is in front.
  WriteProgram("FRONT.EXE",
               "#!/bin/sh\n"
               "awk '{ print ($5 == $8) ? \"front\" : \"back\" }' "
               "/proc/$$/stat > \"$TW_RECORD\"\n");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool ran = dos::ExecuteProgram("C:\\FRONT.EXE", "") == 0;
    _exit(ran && tcgetpgrp(0) == getpgrp() ? 0 : 1);
  }
  char block[256];
  // Drains the terminal until its other side is closed, so that the child cannot block on output.
  while (read(terminal, block, sizeof block) > 0) {
  }
  close(terminal);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(c_.ReadFile("record.txt"), "front\n");
}

struct FailCase {
  std::string program;
  std::string tail;
  int code;
};

TEST_F(ExecuteProgramTest, APathThatCannotRunSaysWhy) {
  WriteProgram("OK.EXE", "#!/bin/sh\nexit 9\n");
  WriteProgram("PLAIN.EXE", "#!/bin/sh\nexit 0\n", 0644);
  WriteProgram("JUNK.EXE", "\x01\x02 not a program\n");
  WriteProgram("NOSHELL.EXE", "#!/nonexistent/sh\nexit 0\n");
  WriteProgram("longername.exe", "#!/bin/sh\nexit 0\n");
  c_.MakeDir("TOOLS.EXE");
  ASSERT_EQ(mkfifo(c_.Host("PIPE.EXE").c_str(), 0755), 0);
  // The last case fails in the host's exec: one argument of 200000 bytes is over Linux's usual
  // limit of 131072 for a single string, and E2BIG maps to 8.
  const FailCase cases[] = {
      {"C:\\MISSING.EXE", "", 2},
      {"C:\\NOWHERE\\OK.EXE", "", 3},
      {"C:\\OK.EXE\\OK.EXE", "", 3},
      {"C:\\", "", 3},
      {"Q:\\OK.EXE", "", 15},
      {"C:\\TOOLS.EXE", "", 5},
      {"C:\\PLAIN.EXE", "", 5},
      {"C:\\JUNK.EXE", "", 11},
      {"C:\\NOSHELL.EXE", "", 2},
      {"C:\\LONGERNAME.EXE", "", 2},
      {"C:\\*.EXE", "", 2},
      {"C:\\PIPE.EXE", "", 2},
      {"C:\\OK.EXE", std::string(200000, 'x'), 8},
  };
  // Sets the return word to 9, which every failed launch below must leave as it is.
  ASSERT_EQ(dos::ExecuteProgram("C:\\OK.EXE", ""), 0);
  for (const FailCase& c : cases) {
    EXPECT_EQ(dos::ExecuteProgram(c.program, c.tail), c.code) << c.program;
    EXPECT_EQ(dos::ChildReturnWord(), 9) << c.program;
    EXPECT_TRUE(NoChildLeft()) << c.program;
  }
}

}  // namespace
