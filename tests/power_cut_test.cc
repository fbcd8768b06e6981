// Runs of tw2fx on an ext4 with its journal inside, the one file system
// where the programs leave the order of their changes to the journal and
// flush their folders only once a pass is done. A power cut is played by
// shutting the file system down without writing out its journal, as a
// crash leaves it, and mounting it again. A run that ended with 0 has all
// its moves on the disk; a run cut short anywhere leaves what the next run
// finishes, every job once and whole.
//
// And on an ext4 without a journal, whose disk may take the folders' blocks
// in any order: there no shutdown can keep what was not written, so the
// order of the runs' steps is read from a trace against what a crash may
// keep (a folder's change is surely on the disk once that folder was
// flushed after it, and may be there any moment before), and a crash
// between the two steps of a move is played by killing the run there,
// then checking the file system as a start after a crash does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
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
  enum Journal { kWithJournal, kWithoutJournal };
  explicit ScratchExt4(Journal journal = kWithJournal)
      : folder_(MakeTempFolder("twext4-")) {
    const std::string image = folder_ + "/image";
    mount_ = folder_ + "/mnt";
    const std::string features =
        journal == kWithoutJournal ? " -O ^has_journal" : "";
    if (geteuid() != 0 || mkdir(mount_.c_str(), 0755) != 0 ||
        !MakeImage(image) ||
        Output("mkfs.ext4 -q -F -E nodiscard" + features + " " + image +
               " && echo made") != "made") {
      return;
    }
    device_ = Output("losetup -f --show " + image);
    // The disk is mounted in a mount namespace of this test's own: one
    // that another program makes meanwhile (a sandbox, another test run)
    // then has no copy of it, which would keep the file system alive past
    // its unmount and give the next mount the one shut down.
    mounted_ = !device_.empty() && unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ==
                   0 &&
               Mount();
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
  // What a start after a crash finds once the file system has been
  // checked: here, what the disk held when the run was killed.
  void CheckAsAfterACrash() {
    ASSERT_EQ(umount2(mount_.c_str(), 0), 0);
    mounted_ = false;
    // 0: nothing to mend, 1: mended (a file's count of names, say).
    const std::string checked = Output("e2fsck -fy " + device_ +
                                       " >/dev/null; echo $?");
    EXPECT_TRUE(checked == "0" || checked == "1") << checked;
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

// A spool on a scratch ext4 of its own, the programs' temporary drive on it.
class OnScratchDisk : public ::testing::Test {
 protected:
  explicit OnScratchDisk(ScratchExt4::Journal journal) : disk_(journal) {}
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
  ConverterResult Run(const char* mode,
                      std::vector<std::string> wrapper = {}) {
    ProgramRun program = run_->Prepare("tw2fx", {mode});
    program.wrapper = std::move(wrapper);
    return run_->Run(program);
  }

  // Received jobs, each an execute file and the data file it names.
  void Receive(int jobs) {
    for (int job = 1; job <= jobs; ++job) {
      Drive().WriteFile(
          In(kTransport, "QB" + Number(job) + ".X"),
          "U user neighbr\r\nF D.neighbrB" + Number(job) + "\r\n");
      Drive().WriteFile(In(kTransport, "XB" + Number(job) + ".D"),
                        "data " + Number(job) + "\r\n");
    }
  }
  // Every job received ends up a pair in the gateway, its execute file's
  // number on its own data file.
  void ExpectReceivedOnce(int jobs) {
    const Files gateway = Contents(Drive(), kGatewayIn);
    EXPECT_TRUE(Drive().List(kTransport).empty());
    ASSERT_EQ(gateway.size(), 2u * jobs);
    std::vector<int> seen(jobs + 1, 0);
    for (int number = 1; number <= jobs; ++number) {
      const auto execute = gateway.find("X_" + Number(number));
      const auto data = gateway.find("D_" + Number(number));
      ASSERT_NE(execute, gateway.end()) << number;
      ASSERT_NE(data, gateway.end()) << number;
      const std::string job = execute->second.substr(
          execute->second.find("B", execute->second.find("F D.")) + 1, 4);
      EXPECT_EQ(data->second, "data " + job + "\r\n") << number;
      ++seen[std::stoi(job)];
    }
    for (int job = 1; job <= jobs; ++job) EXPECT_EQ(seen[job], 1) << job;
  }
  // Queued gateway jobs of three files; what FXUUCICO's folder must get.
  Files Queue(int jobs) {
    Files expected;
    for (int job = 1; job <= jobs; ++job) {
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
    return expected;
  }
  // Every queued job reaches the transport whole, its command file
  // converted, and leaves the gateway.
  void ExpectHandedOver(const Files& expected) {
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

  ScratchExt4 disk_;
  std::unique_ptr<ConverterRun> run_;
  bool had_tmpdir_ = false;
  std::string tmpdir_;
};

class PowerCutTest : public OnScratchDisk {
 protected:
  PowerCutTest() : OnScratchDisk(ScratchExt4::kWithJournal) {}
  void SetUp() override {
    OnScratchDisk::SetUp();
    if (IsSkipped()) return;
    if (kPortablePosix) GTEST_SKIP() << kNoFileSystemKinds;
    ASSERT_TRUE(dos::KeepsOrder("C:\\"));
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
        Run(mode, Strace({"-e", std::string("inject=") + syscall +
                                    ":signal=KILL:when=" +
                                    std::to_string(when)}));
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
};

TEST_F(PowerCutTest, ReceivedJobsArePairsOnceAfterACutMidBatch) {
  Receive(kJobs);
  // In the second batch's renames.
  KillAndCut("TOSS", "renameat2", 300);
  RunAgainAndCut("TOSS");
  ExpectReceivedOnce(kJobs);
}

TEST_F(PowerCutTest, QueuedJobsAreHandedOverWholeAfterACutMidBatch) {
  const Files expected = Queue(kJobs);
  // Among the second batch's deletions of the gateway's copies.
  KillAndCut("SCAN", "unlinkat", 200);
  RunAgainAndCut("SCAN");
  ExpectHandedOver(expected);
}

// The host path of each `dirfd, "name"` pair of a traced call that
// `strace -y` wrote, in order.
std::vector<std::string> NamedPaths(const std::string& line) {
  std::vector<std::string> paths;
  // strace names the folder of AT_FDCWD too, as it names any other.
  static const std::regex pair(
      R"((AT_FDCWD(?:<[^>]*>)?|\d+<([^>]*)>), "([^"]*)\")");
  for (auto at = std::sregex_iterator(line.begin(), line.end(), pair);
       at != std::sregex_iterator(); ++at) {
    const std::string name = (*at)[3];
    paths.push_back((*at)[1].str().starts_with("AT_FDCWD") ||
                            name.starts_with("/")
                        ? name
                        : (*at)[2].str() + "/" + name);
  }
  return paths;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// Where a traced run's steps, read against what a crash may keep of a disk
// that takes folders in any order, could leave a file in neither folder:
// a rename from one folder to another (the disk may take the source's
// folder alone), or a file's old name removed before its new folder was
// flushed after it took the new one. Also the number of moves seen.
std::vector<std::string> Crossings(const std::string& trace, int* moves) {
  std::vector<std::string> found;
  // For each old name, its file's new one and when that was made.
  std::map<std::string, std::pair<std::string, int>> linked;
  std::map<std::string, int> flushed;  // folder: step of its last flush
  std::ifstream in(trace);
  int step = 0;
  for (std::string line; std::getline(in, line); ++step) {
    if (!line.ends_with("= 0")) continue;
    const std::vector<std::string> paths = NamedPaths(line);
    if (line.starts_with("fsync(")) {
      const std::size_t open = line.find('<');
      flushed[line.substr(open + 1, line.find('>') - open - 1)] = step;
    } else if (line.starts_with("linkat(") && paths.size() == 2) {
      linked[paths[0]] = {paths[1], step};
      ++*moves;
    } else if (line.starts_with("rename") && paths.size() == 2 &&
               FolderOf(paths[0]) != FolderOf(paths[1])) {
      found.push_back("renamed across folders: " + line);
      ++*moves;
    } else if (line.starts_with("unlink") && paths.size() == 1) {
      const auto link = linked.find(paths[0]);
      if (link == linked.end()) continue;
      const auto flush = flushed.find(FolderOf(link->second.first));
      if (flush == flushed.end() || flush->second < link->second.second) {
        found.push_back(paths[0] + " went before " + link->second.first +
                        " was on the disk");
      }
      linked.erase(link);
    }
  }
  return found;
}

// The same passes on an ext4 without a journal: a move to another folder
// goes in two steps, each ordered by a flush.
class NoJournalTest : public OnScratchDisk {
 protected:
  NoJournalTest() : OnScratchDisk(ScratchExt4::kWithoutJournal) {}
  void SetUp() override {
    OnScratchDisk::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(dos::KeepsOrder("C:\\"));
    ASSERT_TRUE(dos::MovesInTwoSteps("C:\\"));
  }
  // A run's steps that a crash could turn into a file in neither folder.
  std::vector<std::string> CrossingsOf(const char* mode, int* moves) {
    const std::string trace = disk_.Folder() + "/run.trace";
    const ConverterResult result =
        Run(mode, {"strace", "-qq", "-y", "-o", trace, "-e",
                   "trace=fsync,linkat,rename,renameat,renameat2,unlink,"
                   "unlinkat"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> found = Crossings(trace, moves);
    std::remove(trace.c_str());
    return found;
  }
  // Killed between the two steps of the move of `host_path`, its new name
  // made and flushed, its old one not yet removed; then the start after
  // the crash.
  void KillBetweenTheSteps(const char* mode, const std::string& host_path) {
    std::vector<std::string> options = TraceFile(host_path);
    options.insert(options.end(), {"-e", "inject=unlinkat:signal=KILL"});
    const ConverterResult killed = Run(mode, Strace(options));
    EXPECT_EQ(killed.signal, SIGKILL) << killed.err;
    disk_.CheckAsAfterACrash();
  }
};

constexpr int kFewJobs = 6;

TEST_F(NoJournalTest, AReceivedFileTakesItsNewNameOnTheDiskBeforeItLosesItsOld) {
  Receive(kFewJobs);
  int moves = 0;
  EXPECT_EQ(CrossingsOf("TOSS", &moves), std::vector<std::string>{});
  EXPECT_EQ(moves, 2 * kFewJobs);
  ExpectReceivedOnce(kFewJobs);
}

TEST_F(NoJournalTest, AQueuedFileTakesItsNewNameOnTheDiskBeforeItLosesItsOld) {
  const Files expected = Queue(kFewJobs);
  int moves = 0;
  EXPECT_EQ(CrossingsOf("SCAN", &moves), std::vector<std::string>{});
  EXPECT_EQ(moves, 2 * kFewJobs);
  ExpectHandedOver(expected);
}

// A file under both names is the move cut short, which the next run
// finishes: the pair is whole in the gateway once, and nothing stays.
TEST_F(NoJournalTest, AReceivedFileUnderBothNamesIsSettledOnce) {
  Receive(kFewJobs);
  KillBetweenTheSteps("TOSS",
                      Drive().Host(In(kTransport, "QB" + Number(2) + ".X")));
  EXPECT_EQ(Run("TOSS").exit_code, 0);
  ExpectReceivedOnce(kFewJobs);
}

TEST_F(NoJournalTest, AQueuedFileUnderBothNamesIsSettledOnce) {
  const Files expected = Queue(kFewJobs);
  KillBetweenTheSteps("SCAN",
                      Drive().Host(In(kGatewayOut, "AJ00" + Number(2) + ".DAT")));
  EXPECT_EQ(Run("SCAN").exit_code, 0);
  ExpectHandedOver(expected);
}

}  // namespace
