// A folder lock keeps another process out on Windows: tw2fx itself, which
// locks its gateway spool, finds it held by this one.
#include "platform/dos_locks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_process.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

// The DOS folder of the built programs, beside this test's own file.
std::string ProgramsDir() {
  wchar_t own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::string host;
  for (DWORD i = 0; i < n; ++i) host += static_cast<char>(own[i]);
  host.erase(host.rfind('\\'));
  return dos::DosPathOfHost(host);
}

class Win32LocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = ProgramsDir();
    ASSERT_FALSE(programs_.empty());
    t_.MakeDir("GATE/SPOOL/GWNODE");
    t_.MakeDir("FX/SPOOL/NEIGHBR");
    t_.ChangeDir("GATE");
    ASSERT_EQ(dos::ExecuteProgram(programs_ + "\\TWCFG.EXE",
                                  "write TW.CFG --gateway-spool T:\\GATE\\SPOOL\\"
                                  " --transport-spool T:\\FX\\SPOOL\\"
                                  " --local gwnode --remote neighbr"),
              dos::kOk);
    ASSERT_EQ(dos::ChildReturnWord(), 0);
    SetEnv("TWLOCK_WAIT", "0");
  }
  void TearDown() override { UnsetEnv("TWLOCK_WAIT"); }

  TempDrive t_{'T'};
  std::string programs_;
};

TEST_F(Win32LocksTest, ARunFindsTheSpoolHeldByAnotherProcess) {
  dos::FolderLock lock;
  ASSERT_EQ(dos::LockFolder("T:\\GATE\\SPOOL\\", 0, &lock), dos::kOk);
  ASSERT_EQ(dos::ExecuteProgram(programs_ + "\\TW2FX.EXE", ""), dos::kOk);
  EXPECT_EQ(dos::ChildReturnWord(), 75);
  dos::UnlockFolder(&lock);
  ASSERT_EQ(dos::ExecuteProgram(programs_ + "\\TW2FX.EXE", ""), dos::kOk);
  EXPECT_EQ(dos::ChildReturnWord(), 0);
  // The run's own lock went with it.
  ASSERT_EQ(dos::LockFolder("T:\\GATE\\SPOOL", 0, &lock), dos::kOk);
  dos::UnlockFolder(&lock);
}

}  // namespace
