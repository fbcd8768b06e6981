// COMMAND.COM, the command interpreter stand-in, run as a program, and the
// COMSPEC that leads to it.
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/dos_process.h"
#include "platform/dos_system.h"
#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace {

// Writes its own path, its current directory and each word it was given,
// one a line, into the file TW_RECORD names.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$0\"; pwd -P;"
    "  for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done;"
    "} > \"$TW_RECORD\"\n";

using Words = std::vector<std::string>;

// Gives each test a fresh drive C: with an empty WORK folder to run in and a recorder script in
// BIN. Tests start COMMAND.COM through Command and compare what the recorder wrote with Recorded.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_.MakeDir("WORK");
    WriteProgram("BIN/REC.EXE", kRecorder);
  }

  // The mode is set after the write because a script needs its execute bit to be started; 0644
  // makes a file that is there but cannot run.
  void WriteProgram(const std::string& relative, const std::string& content,
                    mode_t mode = 0755) {
    c_.WriteFile(relative, content);
    ASSERT_EQ(chmod(c_.Host(relative).c_str(), mode), 0);
  }

  ProgramResult Command(const Words& args) {
    ProgramRun run;
    run.program = BinPath("COMMAND.COM");
    run.args = args;
    run.cwd = c_.Host("WORK");
    // The recorder writes to this path, outside WORK, so WORK stays empty unless something else
    // writes there.
    run.env = {"TW_RECORD=" + c_.Host("record.txt")};
    return RunProgram(run);
  }

  // What the recorder saw: its path, its folder, then its words.
  std::string Recorded(const Words& words) const {
    // The path is in the host's own spelling, whatever case or relative form the test passed to
    // COMMAND.COM.
    std::string expected =
        c_.Host("BIN/REC.EXE") + "\n" + c_.Host("WORK") + "\n";
    for (const std::string& word : words) expected += "[" + word + "]\n";
    return expected;
  }

  TempDrive c_{'C'};
};

TEST_F(CommandTest, RunsTheProgramWithExactlyTheWordsAfterIt) {
  // These are the hard cases for quoting: backslashes before a quote, a backslash at the end, an
  // empty word (recorded as "[]") and a tab.
  const Words words = {"one",         "two words", "say \"hi\"",
                       "back\\slash\\", "a\\\"b",    "",
                       "\\\\\"",      "tab\there", "\\ \""};
  Words args = {"/C", "c:\\bin\\rec.exe"};
  args.insert(args.end(), words.begin(), words.end());
  const ProgramResult result = Command(args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(c_.ReadFile("record.txt"), Recorded(words));
}

// From C:\WORK, "..\Bin" leads to C:\BIN, and the lower-case "/c" must work as "/C" does.
TEST_F(CommandTest, FindsTheProgramFromTheCurrentDirectory) {
  const ProgramResult result = Command({"/c", "..\\Bin\\Rec.Exe"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(c_.ReadFile("record.txt"), Recorded({}));
}

TEST_F(CommandTest, ShellCharactersReachTheChildAsLiteralWords) {
  // If a shell read these words, the touch commands and ">OUT.TXT" would leave files in WORK, and
  // $HOME or * would be recorded in expanded form.
  const Words words = {";",         "|",  "&",     "&&", "$(touch PWNED)",
                       ">OUT.TXT",  "<",  "`touch TICK`", "'q'", "\"",
                       "$HOME",     "%PATH%", "*", "a;touch SEMI", "\n"};
  Words args = {"/C", "C:\\BIN\\REC.EXE"};
  args.insert(args.end(), words.begin(), words.end());
  const ProgramResult result = Command(args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(c_.ReadFile("record.txt"), Recorded(words));

  // Here the semicolon belongs to the program's name, so no such program is found. The empty WORK
  // folder then speaks for both runs.
  const ProgramResult glued =
      Command({"/C", "C:\\BIN\\REC.EXE;touch PWNED", "x"});
  EXPECT_EQ(glued.exit_code, 1);
  EXPECT_EQ(c_.List("WORK"), Words{});
}

TEST_F(CommandTest, EndsWithTheChildsExitCode) {
  // 200 is beyond a signed byte, so it shows that the code comes through whole.
  for (const int code : {0, 7, 200}) {
    WriteProgram("BIN/END.EXE",
                 "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    const ProgramResult result = Command({"/C", "C:\\BIN\\END.EXE"});
    EXPECT_EQ(result.exit_code, code) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// The program is the interpreter's own process, not a child of it: the
// caller of COMMAND.COM is the program's parent, and a signal that kills
// the program is the interpreter's end.
TEST_F(CommandTest, TheProgramTakesTheInterpretersPlace) {
  // The script records its parent's process id, then kills itself if its first word is "kill" and
  // otherwise exits with 3.
  WriteProgram("BIN/WHO.EXE",
               "#!/bin/sh\necho $PPID > \"$TW_RECORD\"\n"
               "[ \"$1\" = kill ] && kill -TERM $$\nexit 3\n");
  const ProgramResult ended = Command({"/C", "C:\\BIN\\WHO.EXE"});
  EXPECT_EQ(ended.exit_code, 3) << ended.err;
  // The parent is this test process; an interpreter that waited for a child would show its own id
  // here.
  EXPECT_EQ(c_.ReadFile("record.txt"), std::to_string(getpid()) + "\n");

  const ProgramResult killed = Command({"/C", "C:\\BIN\\WHO.EXE", "kill"});
  EXPECT_EQ(killed.exit_code, -1);
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(killed.err, "");
}

TEST_F(CommandTest, AProgramThatCannotStartIsABadCommand) {
  // Had this one run, it would have ended with 0, so the expected 1 shows that it did not.
  WriteProgram("BIN/PLAIN.EXE", "#!/bin/sh\nexit 0\n", 0644);
  // In order: no such file, no such folder, a drive the fixture does not set up, a folder, a file
  // without the execute bit, and an empty name.
  for (const char* program :
       {"C:\\BIN\\MISSING.EXE", "C:\\NOWHERE\\REC.EXE", "Q:\\REC.EXE",
        "C:\\BIN", "C:\\BIN\\PLAIN.EXE", ""}) {
    const ProgramResult result = Command({"/C", program, "x"});
    EXPECT_EQ(result.exit_code, 1) << program;
    EXPECT_EQ(result.out, "") << program;
    EXPECT_EQ(result.err, "Bad command or file name\n") << program;
  }
  EXPECT_FALSE(c_.Exists("record.txt"));
}

TEST_F(CommandTest, AnythingButSlashCIsWrongUsage) {
  // A "/C" with nothing after it and a "/C" joined to the path both count as wrong usage, while an
  // empty word after "/C" is a bad command, as tested above.
  const Words cases[] = {
      {},
      {"/C"},
      {"/K", "C:\\BIN\\REC.EXE"},
      {"C:\\BIN\\REC.EXE"},
      {"/CC:\\BIN\\REC.EXE"},
  };
  for (const Words& args : cases) {
    const ProgramResult result = Command(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Usage: COMMAND.COM /C PROGRAM [ARGS]\n");
  }
  EXPECT_FALSE(c_.Exists("record.txt"));
}

// These tests call the DOS layer inside the test process, so they change that process's own
// environment and must put COMSPEC back afterwards.
class ComspecTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (const char* old = getenv("COMSPEC")) saved_ = old;
    unsetenv("COMSPEC");
    // Command hands this over in the run's environment; here the test process starts the
    // interpreter itself, so the variable is set in its own.
    setenv("TW_RECORD", c_.Host("record.txt").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TW_RECORD");
    if (saved_) {
      setenv("COMSPEC", saved_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

  // Empty when COMSPEC was not set, which TearDown must tell apart from one set to an empty
  // string.
  std::optional<std::string> saved_;
};

TEST_F(ComspecTest, WithoutOneTheStandInBesideTheProgramRuns) {
  // The tests are built into the bin folder beside COMMAND.COM.
  const std::string comspec = dos::GetEnv("COMSPEC");
  EXPECT_EQ(comspec, dos::DosPathOfHost(BinPath("COMMAND.COM")));
  // Recorded expects WORK as the current folder, and no run.cwd sets it here.
  c_.ChangeDir("WORK");
  // The arguments go as one command tail, so the quotes are what keep "two words" a single word.
  ASSERT_EQ(dos::ExecuteProgram(comspec, "/C C:\\BIN\\REC.EXE \"two words\""),
            0);
  EXPECT_EQ(dos::ChildReturnWord(), 0);
  EXPECT_EQ(c_.ReadFile("record.txt"), Recorded({"two words"}));
}

TEST_F(ComspecTest, TheHostsOwnIsKept) {
  setenv("COMSPEC", "C:\\DOS\\COMMAND.COM", 1);
  EXPECT_EQ(dos::GetEnv("COMSPEC"), "C:\\DOS\\COMMAND.COM");
}

}  // namespace
