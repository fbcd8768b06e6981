#include "common/spool_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/temp_drive.h"

namespace {

// Whether another program finds the host folder locked.
bool HeldElsewhere(const std::string& host) {
  const std::string command = "flock -n -E 33 '" + host + "' true";
  return WEXITSTATUS(std::system(command.c_str())) == 33;
}

TEST(SpoolLockTest, HoldsTheSpoolOrTheNearestFolderAboveIt) {
  const struct {
    const char* spool;
    const char* made;    // folders there, below the drive root
    const char* locked;  // the folder held, below the drive root
  } cases[] = {
      {"C:\\GATE\\SPOOL\\", "GATE/SPOOL", "GATE/SPOOL"},
      {"c:\\gate\\spool", "GATE/SPOOL", "GATE/SPOOL"},
      {"C:\\GATE\\SPOOL\\", "GATE", "GATE"},
      {"C:\\GATE\\SPOOL\\NEW\\", "GATE", "GATE"},
      {"C:\\GATE\\SPOOL\\", "", ""},
      {"SPOOL\\", "WORK", "WORK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spool);
    TempDrive drive('C');
    drive.MakeDir("WORK");
    if (*c.made != '\0') drive.MakeDir(c.made);
    drive.ChangeDir("WORK");
    EXPECT_EQ(LockGatewaySpool(c.spool), SpoolLock::kHeld);
    EXPECT_TRUE(HeldElsewhere(drive.Host(c.locked)));
  }
}

TEST(SpoolLockTest, ASpoolHeldElsewhereIsBusyAfterTheWait) {
  TempDrive drive('C');
  drive.MakeDir("GATE/SPOOL");
  setenv("TWLOCK_WAIT", "0", 1);
  // An open of its own is another holder, as another program's would be.
  const int held =
      open(drive.Host("GATE/SPOOL").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(LockGatewaySpool("C:\\GATE\\SPOOL\\"), SpoolLock::kBusy);
  close(held);
  EXPECT_EQ(LockGatewaySpool("C:\\GATE\\SPOOL\\"), SpoolLock::kHeld);
}

TEST(SpoolLockTest, NoDriveNothingToLock) {
  EXPECT_EQ(LockGatewaySpool("Q:\\GATE\\SPOOL\\"), SpoolLock::kNoFolder);
}

}  // namespace
