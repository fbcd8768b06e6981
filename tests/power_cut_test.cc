// Runs of tw2fx on an ext4 with its journal inside, the one file system
// where the programs leave the order of their changes to the journal and
// flush their folders only once a pass is done. A power cut is played by
// shutting the file system down without writing out its journal, as a
// crash leaves it, and mounting it again. A run that ended with 0 has all
// its moves on the disk; a run cut short anywhere leaves what the next run
// finishes, every job once and whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
// More than two batches of either pass.
constexpr int kJobs = 300;

// ext4's shutdown request, and its form that drops what the journal has
// not committed yet.
constexpr unsigned long kShutDown = _IOR('X', 125, uint32_t);
constexpr uint32_t kWithoutTheJournal = 2;

// The output of a host command, its last line end taken off; empty when it
// failed.
std::string Output(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) return {};
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A small ext4 with its journal, on a loop device over an image file in
// the host's temporary folder, mounted for the length of a test.
class ScratchExt4 {
 public:
  ScratchExt4() : folder_(MakeTempFolder("twext4-")) {
    const std::string image = folder_ + "/image";
    mount_ = folder_ + "/mnt";
    if (geteuid() != 0 || mkdir(mount_.c_str(), 0755) != 0 ||
        !MakeImage(image) ||
        Output("mkfs.ext4 -q -F -E nodiscard " + image + " && echo made") !=
            "made") {
      return;
    }
    device_ = Output("losetup -f --show " + image);
    mounted_ = !device_.empty() && Mount();
  }
  ~ScratchExt4() {
    if (mounted_) umount2(mount_.c_str(), 0);
    if (!device_.empty()) Output("losetup -d " + device_);
    std::filesystem::remove_all(folder_);
  }
  ScratchExt4(const ScratchExt4&) = delete;
  ScratchExt4& operator=(const ScratchExt4&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Folder() const { return mount_; }

  // What a crash now would leave: only what the journal has committed.
  void CutThePower() {
    const int fd = open(mount_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint32_t how = kWithoutTheJournal;
    EXPECT_EQ(ioctl(fd, kShutDown, &how), 0);
    close(fd);
    ASSERT_EQ(umount2(mount_.c_str(), 0), 0);
    mounted_ = Mount();
    ASSERT_TRUE(mounted_);
  }
  // Puts everything so far on the disk.
  bool Settle() const {
    const int fd = open(mount_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool settled = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    return settled;
  }

 private:
  static bool MakeImage(const std::string& image) {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ftruncate(fd, 64 << 20) == 0;
    if (fd >= 0) close(fd);
    return made;
  }
  bool Mount() {
    return mount(device_.c_str(), mount_.c_str(), "ext4", 0, nullptr) == 0;
  }

  std::string folder_;
  std::string mount_;
  std::string device_;
  bool mounted_ = false;
};

std::string Number(int job) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", job);
  return digits;
}

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) {
      GTEST_SKIP() << "no ext4 on a loop device here (needs root, losetup "
                      "and mkfs.ext4)";
    }
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    had_tmpdir_ = EnvValue("TMPDIR", &tmpdir_);
    SetEnv("TMPDIR", disk_.Folder());
    run_ = std::make_unique<ConverterRun>();
    run_->WriteConfig(ConfigFields{});
    ASSERT_TRUE(dos::KeepsOrder("C:\\"));
  }
  void TearDown() override {
    run_.reset();
    if (had_tmpdir_) {
      SetEnv("TMPDIR", tmpdir_);
    } else {
      UnsetEnv("TMPDIR");
    }
  }

  TempDrive& Drive() { return run_->Drive(); }
  ConverterResult Run(const char* mode, std::vector<std::string> strace = {}) {
    ProgramRun program = run_->Prepare("tw2fx", {mode});
    if (!strace.empty()) program.wrapper = Strace(strace);
    return run_->Run(program);
  }
  // A run killed at the `when`-th call of `syscall`, then the power cut.
  // Meanwhile another program keeps having the journal commit, so that the
  // cut finds the run's changes up to some point of it on the disk, which
  // the program's own flushes alone would not make.
  void KillAndCut(const char* mode, const char* syscall, int when) {
    ASSERT_TRUE(disk_.Settle());
    std::atomic<bool> done = false;
    std::thread committer([this, &done] {
      while (!done && disk_.Settle()) {
      }
    });
    const ConverterResult killed =
        Run(mode, {"-e", std::string("inject=") + syscall +
                             ":signal=KILL:when=" + std::to_string(when)});
    done = true;
    committer.join();
    EXPECT_EQ(killed.signal, SIGKILL) << killed.err;
    disk_.CutThePower();
  }
  // The next run ends in order, and what it did outlasts a power cut.
  void RunAgainAndCut(const char* mode) {
    const ConverterResult again = Run(mode);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    disk_.CutThePower();
  }

  ScratchExt4 disk_;
  std::unique_ptr<ConverterRun> run_;
  bool had_tmpdir_ = false;
  std::string tmpdir_;
};

// Every job received ends up a pair in the gateway, its execute file's
// number on its own data file.
TEST_F(PowerCutTest, ReceivedJobsArePairsOnceAfterACutMidBatch) {
  for (int job = 1; job <= kJobs; ++job) {
    Drive().WriteFile(In(kTransport, "QB" + Number(job) + ".X"),
                      "U user neighbr\r\nF D.neighbrB" + Number(job) + "\r\n");
    Drive().WriteFile(In(kTransport, "XB" + Number(job) + ".D"),
                      "data " + Number(job) + "\r\n");
  }
  // In the second batch's renames.
  KillAndCut("TOSS", "renameat2", 300);
  RunAgainAndCut("TOSS");

  const Files gateway = Contents(Drive(), kGatewayIn);
  EXPECT_TRUE(Drive().List(kTransport).empty());
  ASSERT_EQ(gateway.size(), 2u * kJobs);
  std::vector<int> seen(kJobs + 1, 0);
  for (int number = 1; number <= kJobs; ++number) {
    const auto execute = gateway.find("X_" + Number(number));
    const auto data = gateway.find("D_" + Number(number));
    ASSERT_NE(execute, gateway.end()) << number;
    ASSERT_NE(data, gateway.end()) << number;
    const std::string job = execute->second.substr(
        execute->second.find("B", execute->second.find("F D.")) + 1, 4);
    EXPECT_EQ(data->second, "data " + job + "\r\n") << number;
    ++seen[std::stoi(job)];
  }
  for (int job = 1; job <= kJobs; ++job) EXPECT_EQ(seen[job], 1) << job;
}

// Every queued job reaches the transport whole, its command file
// converted, and leaves the gateway.
TEST_F(PowerCutTest, QueuedJobsAreHandedOverWholeAfterACutMidBatch) {
  Files expected;
  for (int job = 1; job <= kJobs; ++job) {
    const std::string stem = "J00" + Number(job);
    Drive().WriteFile(In(kGatewayOut, "A" + stem + ".CMD"),
                      "S bb cc dd ee ff gg\r\nS pp qq rr ss tt uu\r\n");
    Drive().WriteFile(In(kGatewayOut, "A" + stem + ".DAT"), "data " + stem);
    Drive().WriteFile(In(kGatewayOut, "A" + stem + ".XQT"), "exec " + stem);
    const std::string moved = "1" + stem;
    expected[moved + ".CMD"] = "S " + moved + ".DAT cc dd ee " + moved +
                               ".DAT gg\r\nS " + moved + ".XQT qq rr ss " +
                               moved + ".XQT uu\r\n";
    expected[moved + ".DAT"] = "data " + stem;
    expected[moved + ".XQT"] = "exec " + stem;
  }
  // Among the second batch's deletions of the gateway's copies.
  KillAndCut("SCAN", "unlinkat", 200);
  RunAgainAndCut("SCAN");

  const Files transport = Contents(Drive(), kTransport);
  std::vector<std::string> wrong;
  for (const auto& [name, content] : expected) {
    const auto there = transport.find(name);
    if (there == transport.end() || there->second != content) {
      wrong.push_back(name);
    }
  }
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(transport.size(), expected.size());
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
}

}  // namespace
