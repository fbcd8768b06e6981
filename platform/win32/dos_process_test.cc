// Starting programs on Windows: the tail goes to the child as DOS passed
// it, and a launch ends when everything it started has ended.
#include "platform/dos_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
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

// The tail reaches the program cmd.exe starts byte for byte: the
// characters cmd reads are valid in DOS names, and the programs' folder
// may hold a space.
TEST_F(Win32ProcessTest, CmdPassesTheTailOnUnchanged) {
  wchar_t own[MAX_PATH] = {};
  const std::wstring exe(own, GetModuleFileNameW(nullptr, own, MAX_PATH));
  const std::wstring helper =
      exe.substr(0, exe.find_last_of(L'\\') + 1) + L"UUPC_SYS.EXE";
  t_.MakeDir("PROG FILES");
  const std::wstring copy =
      std::filesystem::path(t_.Host("PROG FILES/UUPC_SYS.EXE")).wstring();
  ASSERT_TRUE(CopyFileW(helper.c_str(), copy.c_str(), FALSE));
  SetEnv("B", "set");
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {
      {"D.gwnodeAB&C", "hubsys/D/#!$('&"},
      {"D.gwnodeA^B", "hubsys/D/hq~e"},
      {"D.gwnodeA%PATH%", "hubsys/D/&v%wn-yt.$"},
      {"D.gwnodeA(1)", "hubsys/D/#!!m~1"},
      {"D.gwnodeA'B`C", "hubsys/D/#n#'#'&"},
      {"D.gwnodeA%%B", "hubsys/D/#!!e!i"},
      {"D.gwnodeA%B%C", "hubsys/D/#n!y6(r"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(t_.Host("TWOUT.TXT"));
    // cmd.exe knows the host's own drives only.
    const std::string tail = "/C \"" + t_.Host("PROG FILES/UUPC_SYS.EXE") +
                             "\" 2 gwnode hubsys nulo " + c.name;
    ASSERT_EQ(dos::ExecuteProgram(cmd_, tail), dos::kOk);
    EXPECT_EQ(dos::ChildReturnWord(), 0) << c.name;
    EXPECT_EQ(t_.ReadFile("TWOUT.TXT"), std::string(c.answer) + "\r\n")
        << c.name;
  }
  UnsetEnv("B");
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
  t_.WriteFile("LOOP.BAT", "@for /L %%i in (1,1,1000000000) do @rem\r\n");
  SetEnv("TWCHILD_LIMIT", "1");
  ASSERT_EQ(dos::ExecuteProgram(cmd_, "/C LOOP.BAT"), dos::kOk);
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
