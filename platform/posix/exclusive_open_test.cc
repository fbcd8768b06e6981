#include "platform/posix/exclusive_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

constexpr uint8_t kExclusive = dos::kOpenReadWrite | dos::kDenyAll;

// Whether this host lets us take a write lease on a file of the drive.
bool LeasesWork(const std::string& host) {
  const int fd = open(host.c_str(), O_RDWR);
  if (fd < 0) return false;
  const bool works = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (works) fcntl(fd, F_SETLEASE, F_UNLCK);
  close(fd);
  return works;
}

// A child process that opens a file and holds it until told to go.
class Holder {
 public:
  // With `ours`, the child opens through the layer with `mode`; otherwise it
  // uses a plain open() as any other program would.
  Holder(const std::string& host, const std::string& dos_name, bool ours,
         uint8_t mode) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      dos::File file;
      bool opened = ours ? dos::OpenFile(dos_name, mode, &file) == dos::kOk
                         : open(host.c_str(), O_RDONLY) >= 0;
      const char status = opened ? 'y' : 'n';
      if (write(ready[1], &status, 1) != 1) _exit(2);
      char byte;
      if (read(go[0], &byte, 1) < 0) _exit(2);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char status = 0;
    opened_ = read(ready[0], &status, 1) == 1 && status == 'y';
    close(ready[0]);
  }
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Opened() const { return opened_; }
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
  bool opened_ = false;
};

class ExclusiveOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { drive_.WriteFile("JOB.X", "F D.B0001\n"); }
  std::string Host() const { return drive_.Host("JOB.X"); }
  static constexpr const char* kName = "C:\\JOB.X";
  TempDrive drive_{'C'};
};

TEST_F(ExclusiveOpenTest, TwoExclusiveOpensOfOursConflict) {
  dos::File first;
  ASSERT_EQ(dos::OpenFile(kName, kExclusive, &first), dos::kOk);
  dos::File second;
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &second), dos::kAccessDenied);
  EXPECT_FALSE(dos::IsOpen(second));
  ASSERT_EQ(dos::CloseFile(&first), dos::kOk);
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &second), dos::kOk);
  dos::CloseFile(&second);
}

TEST_F(ExclusiveOpenTest, ADuplicatedHandleIsNoSecondOpen) {
  if (kPortablePosix) GTEST_SKIP() << kLocksOfTheProcess;
  dos::File first;
  ASSERT_EQ(dos::OpenFile(kName, kExclusive, &first), dos::kOk);
  dos::File copy;
  ASSERT_EQ(dos::DuplicateFile(first, &copy), dos::kOk);
  ASSERT_EQ(dos::CloseFile(&first), dos::kOk);
  dos::File other;
  EXPECT_EQ(dos::OpenFile(kName, dos::kOpenRead, &other), dos::kAccessDenied);
  ASSERT_EQ(dos::CloseFile(&copy), dos::kOk);
  EXPECT_EQ(dos::OpenFile(kName, dos::kOpenRead, &other), dos::kOk);
  dos::CloseFile(&other);
}

TEST_F(ExclusiveOpenTest, SharingModesOfOurOwnOpens) {
  using dos::kDenyAll, dos::kDenyNone, dos::kDenyRead, dos::kDenyWrite,
      dos::kOpenRead, dos::kOpenWrite, dos::kOpenReadWrite;
  const struct {
    int first;
    int second;
    bool allowed;
  } cases[] = {
      {kOpenRead | kDenyNone, kOpenRead | kDenyNone, true},
      {kOpenRead | kDenyNone, kOpenReadWrite | kDenyNone, true},
      {kOpenReadWrite, kOpenReadWrite, true},
      {kOpenRead | kDenyWrite, kOpenRead | kDenyNone, true},
      {kOpenRead | kDenyWrite, kOpenRead | kDenyWrite, true},
      {kOpenRead | kDenyWrite, kOpenWrite | kDenyNone, false},
      {kOpenRead | kDenyWrite, kOpenReadWrite | kDenyWrite, false},
      {kOpenReadWrite | kDenyNone, kOpenRead | kDenyWrite, false},
      {kOpenRead | kDenyRead, kOpenRead | kDenyNone, false},
      {kOpenRead | kDenyRead, kOpenWrite | kDenyNone, true},
      {kOpenWrite | kDenyNone, kOpenRead | kDenyRead, true},
      {kOpenRead | kDenyNone, kOpenWrite | kDenyRead, false},
      {kOpenRead | kDenyAll, kOpenRead | kDenyNone, false},
      {kOpenReadWrite | kDenyAll, kOpenRead, false},
      {kOpenRead, kOpenReadWrite | kDenyAll, false},
      {kOpenWrite, kOpenRead | kDenyAll, false},
      {kOpenReadWrite | kDenyAll, kOpenRead | kDenyNone, false},
      {kOpenReadWrite | kDenyAll, kOpenWrite | kDenyNone, false},
      {kOpenRead | kDenyNone, kOpenReadWrite | kDenyAll, false},
      {kOpenWrite | kDenyNone, kOpenReadWrite | kDenyAll, false},
      {kOpenRead | kDenyWrite, kOpenReadWrite | kDenyAll, false},
      {0x80 | kOpenRead | kDenyWrite, kOpenWrite, false},
  };
  for (const auto& c : cases) {
    dos::File first;
    ASSERT_EQ(dos::OpenFile(kName, static_cast<uint8_t>(c.first), &first),
              dos::kOk);
    dos::File second;
    const int rc =
        dos::OpenFile(kName, static_cast<uint8_t>(c.second), &second);
    EXPECT_EQ(rc, c.allowed ? dos::kOk : dos::kAccessDenied)
        << std::hex << "first 0x" << c.first << " second 0x" << c.second;
    if (dos::IsOpen(second)) dos::CloseFile(&second);
    dos::CloseFile(&first);
  }
}

TEST_F(ExclusiveOpenTest, CreateDoesNotCutAFileHeldExclusively) {
  dos::File reader;
  ASSERT_EQ(dos::OpenFile(kName, kExclusive, &reader), dos::kOk);
  dos::File writer;
  EXPECT_EQ(dos::MakeFile(kName, 0, &writer), dos::kAccessDenied);
  // Read once let go: an open of it meanwhile would wait for the lease.
  dos::CloseFile(&reader);
  EXPECT_EQ(drive_.ReadFile("JOB.X"), "F D.B0001\n");
  ASSERT_EQ(dos::MakeFile(kName, 0, &writer), dos::kOk);
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &reader), dos::kAccessDenied);
  dos::CloseFile(&writer);
  EXPECT_EQ(drive_.ReadFile("JOB.X"), "");
}

TEST_F(ExclusiveOpenTest, ReadOnlyFileIsRefusedEvenToRoot) {
  ASSERT_EQ(chmod(Host().c_str(), 0444), 0);
  dos::File file;
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kAccessDenied);
}

TEST_F(ExclusiveOpenTest, AnotherOpenInThisProcessIsSeen) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  if (!LeasesWork(Host())) GTEST_SKIP() << "no leases here";
  const int fd = open(Host().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dos::File file;
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kAccessDenied);
  close(fd);
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kOk);
  dos::CloseFile(&file);
}

TEST_F(ExclusiveOpenTest, AnotherProgramHoldingTheFileIsSeen) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  if (!LeasesWork(Host())) GTEST_SKIP() << "no leases here";
  Holder holder(Host(), kName, false, 0);
  ASSERT_TRUE(holder.Opened());
  dos::File file;
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kAccessDenied);
  holder.Release();
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kOk);
  dos::CloseFile(&file);
}

TEST_F(ExclusiveOpenTest, AnotherOfOurProgramsHoldingTheFileIsSeen) {
  Holder holder(Host(), kName, true, dos::kOpenRead | dos::kDenyWrite);
  ASSERT_TRUE(holder.Opened());
  dos::File file;
  EXPECT_EQ(dos::OpenFile(kName, dos::kOpenReadWrite, &file),
            dos::kAccessDenied);
  EXPECT_EQ(dos::OpenFile(kName, dos::kOpenRead, &file), dos::kOk);
  dos::CloseFile(&file);
  holder.Release();
  EXPECT_EQ(dos::OpenFile(kName, dos::kOpenReadWrite, &file), dos::kOk);
  dos::CloseFile(&file);
}

TEST_F(ExclusiveOpenTest, OpensElsewhereDuringTheProbeDoNotKillUs) {
  if (!LeasesWork(Host())) GTEST_SKIP() << "no leases here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 2000; ++i) {
      const int fd = open(Host().c_str(), O_RDONLY);
      if (fd >= 0) close(fd);
    }
    _exit(0);
  }
  int opened = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    dos::File file;
    if (dos::OpenFile(kName, kExclusive, &file) == dos::kOk) {
      ++opened;
      dos::CloseFile(&file);
    }
  }
  EXPECT_TRUE(WIFEXITED(status));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGIO), 0);
  dos::File file;
  EXPECT_EQ(dos::OpenFile(kName, kExclusive, &file), dos::kOk);
  dos::CloseFile(&file);
}

}  // namespace
