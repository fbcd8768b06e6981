// Starting programs on Windows: the tail goes to the child as DOS passed
// it, and a launch ends when everything it started has ended.
#include "platform/dos_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

class Win32ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    std::string host;
    for (UINT i = 0; i < n; ++i) host += static_cast<char>(system[i]);
    cmd_ = dos::DosPathOfHost(host + "\\cmd.exe");
    ASSERT_FALSE(cmd_.empty());
    t_.ChangeDir("");
  }
  TempDrive t_{'T'};
  std::string cmd_;
};

TEST_F(Win32ProcessTest, TheReturnWordHoldsTheExitCode) {
  for (const int code : {0, 7, 255}) {
    ASSERT_EQ(dos::ExecuteProgram(cmd_, "/C EXIT " + std::to_string(code)),
              dos::kOk);
    EXPECT_EQ(dos::ChildReturnWord(), code);
  }
}

// No second layer of quoting: spaces and quotes reach the child as the
// tail has them.
TEST_F(Win32ProcessTest, TheTailGoesAsItIs) {
  ASSERT_EQ(dos::ExecuteProgram(cmd_, "/C echo a  \"b  c\">OUT.TXT"),
            dos::kOk);
  EXPECT_EQ(dos::ChildReturnWord(), 0);
  EXPECT_EQ(t_.ReadFile("OUT.TXT"), "a  \"b  c\"\r\n");
}

// The child starts a program of its own that would run for minutes,
// holding a file open, and ends once that file is there; that program ends
// with it, so nothing holds the file when the launch returns.
TEST_F(Win32ProcessTest, WhatTheChildLeftRunningEndsWithIt) {
  t_.WriteFile("RUN.BAT",
               "@start /B cmd /C \"for /L %%i in (1,1,1000000000) do @rem\""
               " >HELD.TXT\r\n"
               ":wait\r\n"
               "@if not exist HELD.TXT goto wait\r\n");
  ASSERT_EQ(dos::ExecuteProgram(cmd_, "/C RUN.BAT"), dos::kOk);
  EXPECT_EQ(dos::ChildReturnWord(), 0);
  ASSERT_TRUE(t_.Exists("HELD.TXT"));
  EXPECT_EQ(dos::EraseFile("T:\\HELD.TXT"), dos::kOk);
}

// A child still running at the time limit is ended with all it started.
TEST_F(Win32ProcessTest, AChildPastItsTimeLimitIsEnded) {
  SetEnv("TWCHILD_LIMIT", "1");
  ASSERT_EQ(dos::ExecuteProgram(cmd_, "/C for /L %i in (1,1,1000000000) do @rem"),
            dos::kOk);
  UnsetEnv("TWCHILD_LIMIT");
  EXPECT_EQ(dos::ChildReturnWord(), dos::kTimeLimitEnd << 8);
}

TEST_F(Win32ProcessTest, APathThatCannotRunSaysWhy) {
  t_.MakeDir("FOLDER");
  t_.WriteFile("LONGNAME.EXEC", "");
  const struct {
    const char* program;
    int code;
  } cases[] = {
      {"T:\\NONE.EXE", dos::kFileNotFound},
      {"T:\\NOWHERE\\NONE.EXE", dos::kPathNotFound},
      {"T:\\FOLDER", dos::kAccessDenied},
      {"T:\\LONGNAME.EXEC", dos::kFileNotFound},
      {"Q:\\NONE.EXE", dos::kInvalidDrive},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::ExecuteProgram(c.program, ""), c.code) << c.program;
  }
}

}  // namespace
