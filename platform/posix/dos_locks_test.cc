#include "platform/dos_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/dos_error.h"
#include "tests/temp_drive.h"

namespace {

// Another process's try at the lock, with the code LockFolder gave it; it
// holds what it got until Release.
class OtherProcess {
 public:
  OtherProcess(const std::string& dir, int wait_ms) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      dos::FolderLock lock;
      const char code = static_cast<char>(dos::LockFolder(dir, wait_ms, &lock));
      if (write(ready[1], &code, 1) != 1) _exit(2);
      char byte;
      if (read(go[0], &byte, 1) < 0) _exit(2);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char code = -1;
    if (read(ready[0], &code, 1) == 1) code_ = code;
    close(ready[0]);
  }
  ~OtherProcess() { Release(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  int Code() const { return code_; }
  void Release() {
    if (pid_ <= 0) return;
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int code_ = -1;
};

// The code another process gets trying the lock without waiting.
int OtherTry(const std::string& dir) { return OtherProcess(dir, 0).Code(); }

class LockFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { c_.MakeDir("GATE/SPOOL"); }
  TempDrive c_{'C'};
};

TEST_F(LockFolderTest, ShutsOutAnotherProcessUntilLetGo) {
  dos::FolderLock lock;
  ASSERT_EQ(dos::LockFolder("C:\\GATE\\SPOOL", 0, &lock), dos::kOk);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kLockViolation);
  // A waiting try gives up once its wait is over.
  EXPECT_EQ(OtherProcess("C:\\GATE\\SPOOL", 60).Code(), dos::kLockViolation);
  // The folder above is a folder of its own.
  EXPECT_EQ(OtherTry("C:\\GATE"), dos::kOk);
  UnlockFolder(&lock);
  EXPECT_EQ(lock.handle, dos::kNoHandle);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kOk);
}

TEST_F(LockFolderTest, GivesUpWhileAnotherProcessHoldsIt) {
  OtherProcess holder("C:\\GATE\\SPOOL", 0);
  ASSERT_EQ(holder.Code(), dos::kOk);
  dos::FolderLock lock;
  EXPECT_EQ(dos::LockFolder("c:\\gate\\spool\\", 0, &lock),
            dos::kLockViolation);
  EXPECT_EQ(lock.handle, dos::kNoHandle);
  holder.Release();
  EXPECT_EQ(dos::LockFolder("c:\\gate\\spool\\", 0, &lock), dos::kOk);
  UnlockFolder(&lock);
}

TEST_F(LockFolderTest, AWaitingLockIsTakenOnceTheHolderLetsGo) {
  OtherProcess holder("C:\\GATE\\SPOOL", 0);
  ASSERT_EQ(holder.Code(), dos::kOk);
  std::thread letting_go([&] { holder.Release(); });
  dos::FolderLock lock;
  EXPECT_EQ(dos::LockFolder("C:\\GATE\\SPOOL", 60000, &lock), dos::kOk);
  letting_go.join();
  UnlockFolder(&lock);
}

TEST_F(LockFolderTest, NestedLocksOfOneFolderAreCounted) {
  // Two spellings, one folder: the second lock does not wait for the first.
  dos::FolderLock outer;
  dos::FolderLock inner;
  ASSERT_EQ(dos::LockFolder("C:\\GATE\\SPOOL", 0, &outer), dos::kOk);
  ASSERT_EQ(dos::LockFolder("c:/gate/spool/", 0, &inner), dos::kOk);
  UnlockFolder(&inner);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kLockViolation);
  UnlockFolder(&outer);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kOk);
  // Letting go once more changes nothing.
  UnlockFolder(&outer);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kOk);
}

TEST_F(LockFolderTest, LeavesNothingInTheFolder) {
  c_.WriteFile("GATE/SPOOL/D.B0001", "data");
  dos::FolderLock lock;
  ASSERT_EQ(dos::LockFolder("C:\\GATE\\SPOOL", 0, &lock), dos::kOk);
  EXPECT_EQ(c_.List("GATE/SPOOL"), std::vector<std::string>{"D.B0001"});
  UnlockFolder(&lock);
  EXPECT_EQ(c_.List("GATE/SPOOL"), std::vector<std::string>{"D.B0001"});
}

TEST_F(LockFolderTest, NoFolderNoLock) {
  c_.WriteFile("GATE/FILE.TXT", "x");
  for (const char* dir : {"C:\\GATE\\NONE", "C:\\NONE\\SPOOL",
                          "C:\\GATE\\FILE.TXT", "Q:\\GATE"}) {
    dos::FolderLock lock;
    EXPECT_EQ(dos::LockFolder(dir, 0, &lock), dos::kPathNotFound) << dir;
    EXPECT_EQ(lock.handle, dos::kNoHandle) << dir;
  }
}

TEST_F(LockFolderTest, NoChildProgramInheritsIt) {
  dos::FolderLock lock;
  ASSERT_EQ(dos::LockFolder("C:\\GATE\\SPOOL", 0, &lock), dos::kOk);
  // A program started while the lock is held, that outlives the lock.
  int input[2];
  int started[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    execl("/bin/sh", "sh", "-c", "read line", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // The end of `started` closes with the exec: until then the child still
  // shares every descriptor of ours.
  close(started[1]);
  char byte;
  ASSERT_EQ(read(started[0], &byte, 1), 0);
  close(started[0]);
  UnlockFolder(&lock);
  EXPECT_EQ(OtherTry("C:\\GATE\\SPOOL"), dos::kOk);
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
