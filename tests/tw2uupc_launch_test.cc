// tw2uupc with helpers that misbehave, and beside another run: a helper
// that never ends, one whose command interpreter is killed under it, two
// runs with one swap folder or one current folder. A launch ends with
// everything it started, within its time limit, a launch that did not end
// normally gives no answer, and what one run has out (its image, its
// answer) no other run touches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"
#include "tests/uupc_install.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kHelper[] = "BIN/UUPC_SYS.EXE";
// Where the helpers here keep their records and meet the test.
constexpr char kMeeting[] = "MEET";

const Files kTwoJobs = {
    {"1A000001.DAT", "first job's data\r\n"},
    {"1A000002.DAT", "second job's data\r\n"},
};

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Every file below a host folder, by its path below it, "/" separated.
Files FilesBelow(const std::filesystem::path& folder) {
  Files files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[std::filesystem::relative(it->path(), folder).string()] =
        content.str();
  }
  return files;
}

class Tw2uupcLaunchTest : public ::testing::Test {
 protected:
  Tw2uupcLaunchTest() {
    ConfigFields fields;
    fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
    fields.remote_system_name = "hubsys";
    run_.WriteConfig(fields);
    Drive().MakeDir(kMeeting);
    for (const auto& [name, content] : kTwoJobs) {
      Drive().WriteFile(In(kGatewayOut, name), content);
    }
  }

  TempDrive& Drive() { return run_.Drive(); }
  std::string Meeting(const char* name) { return Drive().Host(In(kMeeting, name)); }
  void Helper(const std::string& script) {
    Drive().WriteFile(kHelper, "#!/bin/sh\n" + script);
    chmod(Drive().Host(kHelper).c_str(), 0755);
  }
  ProgramRun Prepare(const std::vector<std::string>& env = {}) {
    ProgramRun program = install_.Prepare({"SCAN"});
    program.env.push_back("TW_MEET=" + Drive().Host(kMeeting));
    program.env.insert(program.env.end(), env.begin(), env.end());
    program.time_limit = 30;
    return program;
  }
  // The jobs stayed, nothing reached the spool, and no answer file is left.
  void ExpectNothingMoved() {
    EXPECT_EQ(Contents(Drive(), kGatewayOut), kTwoJobs);
    EXPECT_FALSE(Drive().Exists("UUPC"));
    EXPECT_EQ(Drive().List("GATE"),
              (std::vector<std::string>{"SPOOL", "TW.CFG"}));
  }

  ConverterRun run_;
  UupcInstall install_{run_};
};

// The only line of the run says that the lookup of one of the two files
// ended so.
void ExpectOneStop(const std::string& transcript, const std::string& how) {
  const std::vector<std::string> lines = StatusMessages(transcript);
  ASSERT_EQ(lines.size(), 1u) << transcript;
  const std::string tail =
      " " + how + ": its job stays, and no further lookup is made";
  EXPECT_TRUE(lines[0] == "The lookup of D.gwnodeA000001" + tail ||
              lines[0] == "The lookup of D.gwnodeA000002" + tail)
      << lines[0];
}

TEST_F(Tw2uupcLaunchTest, AHelperThatNeverEndsIsEndedAtTheLimit) {
  Helper(
      "echo $$ >> \"$TW_MEET/calls\"\n"
      "trap '' TERM HUP INT\n"
      "sleep 1000\n");
  const ConverterResult result =
      run_.Run(Prepare({"TWCHILD_LIMIT=1"}));
  EXPECT_EQ(result.exit_code, 69) << result.err;
  ExpectOneStop(result.err, "did not end within 1 second");
  const std::string calls = Drive().ReadFile(In(kMeeting, "calls"));
  ASSERT_EQ(calls.find('\n'), calls.size() - 1) << "one lookup: " << calls;
  EXPECT_FALSE(Alive(std::stoi(calls)));
  ExpectNothingMoved();
}

// The first helper outlives its interpreter, killed under it, and would
// answer only once a second lookup has begun; that answer must never be
// taken for the second file. COMMAND.COM runs its program in its own
// place, so the interpreter here is the helper's outer shell, which runs
// the helper as its child as an interpreter of another make would.
TEST_F(Tw2uupcLaunchTest, AKilledInterpretersHelperNeverAnswersALaterOne) {
  for (const char* fifo : {"started", "go", "done"}) {
    ASSERT_EQ(mkfifo(Meeting(fifo).c_str(), 0600), 0);
  }
  Helper(
      "n=$(($(cat \"$TW_MEET/count\" 2>/dev/null || echo 0) + 1))\n"
      "echo $n > \"$TW_MEET/count\"\n"
      "if [ $n = 1 ]; then\n"
      "  sh -c '\n"
      "    echo $$ > \"$TW_MEET/first\"\n"
      "    echo $PPID > \"$TW_MEET/started\"\n"
      "    read go < \"$TW_MEET/go\"\n"
      "    printf \"hubsys/D/LATE\\r\\n\" > TWOUT.TXT\n"
      "    echo done > \"$TW_MEET/done\"' &\n"
      "  wait\n"
      "elif kill -0 \"$(cat \"$TW_MEET/first\")\" 2>/dev/null; then\n"
      "  echo go > \"$TW_MEET/go\"\n"
      "  read done < \"$TW_MEET/done\"\n"
      "fi\n");
  ProgramRun program = Prepare();
  bool killed = false;
  program.while_running = [&](int) {
    // Both ends, so that neither the open here nor the helper's waits.
    const int started = open(Meeting("started").c_str(), O_RDWR | O_CLOEXEC);
    struct pollfd ready = {started, POLLIN, 0};
    char text[32] = {};
    if (poll(&ready, 1, 20000) == 1 && read(started, text, sizeof text - 1) > 0) {
      killed = kill(std::stoi(text), SIGKILL) == 0;
    }
    close(started);
  };
  const ConverterResult result = run_.Run(program);
  ASSERT_TRUE(killed);
  EXPECT_EQ(result.exit_code, 69) << result.err;
  ExpectOneStop(result.err, "did not end normally");
  EXPECT_EQ(Drive().ReadFile(In(kMeeting, "count")), "1\n");
  EXPECT_FALSE(Alive(std::stoi(Drive().ReadFile(In(kMeeting, "first")))));
  ExpectNothingMoved();
}

// A terminal made narrower while a run draws on it (here by the helper,
// between two lines): what is drawn after is cut to its new size, and the
// run goes on to its end.
TEST_F(Tw2uupcLaunchTest, ATerminalResizedDuringARunIsDrawnToItsNewSize) {
  Helper(
      "if [ ! -e \"$TW_MEET/resized\" ]; then\n"
      "  stty cols 40 rows 10 < /dev/tty || exit 1\n"
      "  : > \"$TW_MEET/resized\"\n"
      "  printf '@resized@' > /dev/tty\n"
      "fi\n"
      "exec \"$TW_REAL_UUPC_SYS\" \"$@\"\n");
  const TerminalRun result = RunOnTerminal(Prepare(), 80, 25);
  EXPECT_EQ(result.exit_code, 0) << result.drawn;
  EXPECT_TRUE(Drive().List(kGatewayOut).empty());
  const std::size_t resized = result.drawn.find("@resized@");
  ASSERT_NE(resized, std::string::npos) << result.drawn;
  const std::string after = result.drawn.substr(resized);
  const std::regex cup("\x1b\\[(\\d+);(\\d+)H");
  int positions = 0;
  for (auto it = std::sregex_iterator(after.begin(), after.end(), cup);
       it != std::sregex_iterator(); ++it) {
    ++positions;
    EXPECT_LE(std::stoi((*it)[1]), 10);
    EXPECT_LE(std::stoi((*it)[2]), 40);
  }
  EXPECT_GT(positions, 0);
}

// Whether the process `pid` ends within 20 seconds (or has ended).
bool Ends(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return errno == ESRCH;
  struct pollfd ready = {pidfd, POLLIN, 0};
  const bool ended = poll(&ready, 1, 20000) == 1;
  close(pidfd);
  return ended;
}

// A slow lookup: the helper puts a sleeper in the background, tells the
// test tw2uupc's number, and waits. The test sends tw2uupc `signal_number`
// and learns whether the helper and its sleeper end.
class StoppedLookupTest : public Tw2uupcLaunchTest {
 protected:
  ConverterResult RunAndSend(int signal_number) {
    EXPECT_EQ(mkfifo(Meeting("started").c_str(), 0600), 0);
    Helper(
        "sleep 1000 &\n"
        "echo $$ $! > \"$TW_MEET/helper\"\n"
        "echo $PPID > \"$TW_MEET/started\"\n"
        "wait\n");
    ProgramRun program = Prepare();
    program.while_running = [&](int) {
      const int started = open(Meeting("started").c_str(), O_RDWR | O_CLOEXEC);
      struct pollfd ready = {started, POLLIN, 0};
      char text[32] = {};
      if (poll(&ready, 1, 20000) == 1 &&
          read(started, text, sizeof text - 1) > 0) {
        sent_ = kill(std::stoi(text), signal_number) == 0;
        std::istringstream helper(Drive().ReadFile(In(kMeeting, "helper")));
        pid_t shell = 0;
        pid_t sleeper = 0;
        helper >> shell >> sleeper;
        helpers_ended_ = shell > 0 && sleeper > 0 && Ends(shell) && Ends(sleeper);
      }
      close(started);
    };
    return run_.Run(program);
  }

  bool sent_ = false;
  bool helpers_ended_ = false;
};

// Told to stop while the helper runs, tw2uupc ends the helper and what it
// put in the background, removes its swap file, says so, gives its summary
// and ends as the signal would have ended it.
TEST_F(StoppedLookupTest, ATerminatedRunEndsItsLookupFirst) {
  const ConverterResult result = RunAndSend(SIGTERM);
  ASSERT_TRUE(sent_);
  EXPECT_TRUE(helpers_ended_);
  EXPECT_EQ(result.signal, SIGTERM) << result.err;
  const std::vector<std::string> lines = StatusMessages(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("The run was told to stop (signal 15) while "
                                   "D.gwnodeA00000"))
      << lines[0];
  EXPECT_NE(result.err.find("Stopped with status 143: 0 jobs in, 0 out"),
            std::string::npos)
      << result.err;
  ExpectNothingMoved();
}

// Killed, tw2uupc cannot end its helper itself: its watchdog does.
TEST_F(StoppedLookupTest, AKilledRunLeavesNoHelperRunning) {
  const ConverterResult result = RunAndSend(SIGKILL);
  ASSERT_TRUE(sent_);
  EXPECT_TRUE(helpers_ended_);
  EXPECT_EQ(result.signal, SIGKILL) << result.err;
  EXPECT_EQ(Contents(Drive(), kGatewayOut), kTwoJobs);
}

// The swap folder is a file system of its own, with no room for the image:
// the free space that counts is its own, not that of the drive's root, and
// where the figure misleads (the free-space setting here) the write that
// fails tells it just the same. No helper runs, and the jobs stay.
TEST_F(Tw2uupcLaunchTest, AFullSwapFolderIsToldAndEndsAt73) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a tmpfs";
  Drive().MakeDir("SWAP");
  const std::string swap = Drive().Host("SWAP");
  if (mount("tw2uupc-swap", swap.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no tmpfs mounts here";
  }
  // A quarter of it is left, less than the image.
  Drive().WriteFile("SWAP/FILLER", std::string(12 * 1024, 'x'));
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  fields.swap_dir = "C:\\SWAP\\";
  run_.WriteConfig(fields);
  Helper("echo called >> \"$TW_MEET/calls\"\n");
  for (const bool misled : {false, true}) {
    SCOPED_TRACE(misled ? "free space misread" : "free space read");
    const ConverterResult result = run_.Run(
        Prepare(misled ? std::vector<std::string>{"TWDISKFREE=100000000"}
                       : std::vector<std::string>{}));
    EXPECT_EQ(result.exit_code, 73) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  "No lookup is made: the swap file C:\\SWAP\\SWAP.$$$ "
                  "cannot be made (Disk write error, error 101)"});
    EXPECT_EQ(Drive().List("SWAP"), std::vector<std::string>{"FILLER"});
    EXPECT_FALSE(Drive().Exists(In(kMeeting, "calls")));
    ExpectNothingMoved();
  }
  umount2(swap.c_str(), MNT_DETACH);
}

// A swap folder that is there but cannot be written is the one used, and
// told: not silently replaced by the current folder.
TEST_F(Tw2uupcLaunchTest, AnUnwritableSwapFolderIsToldAndEndsAt73) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a tmpfs";
  Drive().MakeDir("SWAP");
  const std::string swap = Drive().Host("SWAP");
  if (mount("tw2uupc-swap", swap.c_str(), "tmpfs", MS_RDONLY, "size=64k") !=
      0) {
    GTEST_SKIP() << "no tmpfs mounts here";
  }
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  fields.swap_dir = "C:\\SWAP\\";
  run_.WriteConfig(fields);
  Helper("echo called >> \"$TW_MEET/calls\"\n");
  const ConverterResult result = run_.Run(Prepare());
  umount2(swap.c_str(), MNT_DETACH);
  EXPECT_EQ(result.exit_code, 73) << result.err;
  const std::vector<std::string> lines = StatusMessages(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with(
      "No lookup is made: the swap file C:\\SWAP\\SWAP.$$$ cannot be made ("))
      << lines[0];
  EXPECT_FALSE(Drive().Exists(In(kMeeting, "calls")));
  ExpectNothingMoved();
}

// The helper changes the swap file while the image is out: the run ends
// with 254, says why and gives its summary; the swap file stays for a look.
TEST_F(Tw2uupcLaunchTest, AnImageChangedWhileOutIsToldAndEndsAt254) {
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  fields.swap_dir = "C:\\SWAP\\";
  run_.WriteConfig(fields);
  Drive().MakeDir("SWAP");
  const std::string swap_file = Drive().Host("SWAP/SWAP.$$$");
  // In single quotes: "$$" would be the shell's number.
  Helper("printf x | dd of='" + swap_file +
         "' bs=1 seek=100 conv=notrunc 2>/dev/null\n");
  const ConverterResult result = run_.Run(Prepare());
  EXPECT_EQ(result.exit_code, 254) << result.err;
  EXPECT_EQ(StatusMessages(result.err),
            std::vector<std::string>{
                "The memory image came back changed; the run stops"});
  EXPECT_NE(result.err.find("Stopped with status 254: 0 jobs in, 0 out"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::exists(swap_file));
  EXPECT_EQ(Contents(Drive(), kGatewayOut), kTwoJobs);
}

// Two gateways on one drive, A and B, each with its TW.CFG in its own
// folder, its own spool and its own UUPC spool; one job each. The helper
// answers as UUPC_SYS.EXE does, but in a run given TW_HOLD it stops in its
// first lookup, before or after answering (TW_HOLD_AFTER), until the test
// lets it go on.
class TwoGatewaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Drive().MakeDir(kMeeting);
    for (const char* fifo : {"out", "go"}) {
      ASSERT_EQ(mkfifo(Meeting(fifo).c_str(), 0600), 0);
    }
    Drive().WriteFile(kHelper,
                      "#!/bin/sh\n"
                      "if [ -n \"$TW_HOLD\" ]; then\n"
                      "  [ -n \"$TW_HOLD_AFTER\" ] && \"$TW_REAL_UUPC_SYS\" \"$@\"\n"
                      "  echo out > \"$TW_HOLD/out\"\n"
                      "  read go < \"$TW_HOLD/go\"\n"
                      "  [ -n \"$TW_HOLD_AFTER\" ] && exit 0\n"
                      "fi\n"
                      "exec \"$TW_REAL_UUPC_SYS\" \"$@\"\n");
    chmod(Drive().Host(kHelper).c_str(), 0755);
  }

  TempDrive& Drive() { return run_.Drive(); }
  std::string Meeting(const char* name) {
    return Drive().Host(In(kMeeting, name));
  }
  void Gateway(char which, const std::string& swap_dir, bool use_ems) {
    const std::string name(1, which);
    ConfigFields fields;
    fields.transport_spool_dir = "C:\\UUPC" + name + "\\SPOOL\\";
    fields.gateway_spool_dir = "C:\\GATE" + name + "\\SPOOL\\";
    fields.remote_system_name = "hubsys";
    fields.swap_dir = swap_dir;
    fields.use_ems_swap = use_ems;
    run_.WriteConfig(fields, "GATE" + name + "/TW.CFG");
    Drive().WriteFile(In("GATE" + name + "/SPOOL/GWNODE", JobFile(which)),
                      "the job of gateway " + name + "\r\n");
  }
  static std::string JobFile(char which) {
    return std::string("1") + which + "00000" + (which == 'A' ? "1" : "2") +
           ".DAT";
  }
  // A run of gateway `which` in `cwd`, its TW.CFG found through TW.
  ProgramRun Prepare(char which, const std::string& cwd,
                     const std::vector<std::string>& env) {
    ProgramRun program = install_.Prepare({"SCAN"}, cwd);
    for (std::string& entry : program.env) {
      if (entry.starts_with("TW=")) entry = std::string("TW=C:\\GATE") + which;
    }
    program.env.insert(program.env.end(), env.begin(), env.end());
    program.time_limit = 30;
    return program;
  }

  // Runs A until its helper stops, then B to its end, then lets A go on;
  // then B once more, for a job it may have left. Each job must land where
  // its own TW.CFG and UUPC_SYS.EXE place it, and nowhere else. Gives the
  // first run of B.
  ProgramResult RunASideBySideWithB(const std::string& cwd_a, const std::string& cwd_b,
                           const std::vector<std::string>& env) {
    // Both ends held here: no open waits, and nothing written is lost.
    const int out = open(Meeting("out").c_str(), O_RDWR | O_CLOEXEC);
    const int go = open(Meeting("go").c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> env_a = env;
    env_a.push_back("TW_HOLD=" + Drive().Host(kMeeting));
    ProgramResult a;
    std::thread held([&] { a = RunProgram(Prepare('A', cwd_a, env_a)); });
    struct pollfd ready = {out, POLLIN, 0};
    char text[8];
    const bool stopped =
        poll(&ready, 1, 20000) == 1 && read(out, text, sizeof text) > 0;
    std::vector<std::string> env_b = env;
    env_b.push_back("TWLOCK_WAIT=0");
    const ProgramResult b = RunProgram(Prepare('B', cwd_b, env_b));
    EXPECT_EQ(write(go, "go\n", 3), 3);
    held.join();
    close(out);
    close(go);
    EXPECT_TRUE(stopped) << a.err << b.err;
    if (!stopped) return b;
    EXPECT_EQ(a.exit_code, 0) << a.err;
    EXPECT_EQ(StatusMessages(a.err),
              std::vector<std::string>{Moving(
                  "C:\\GATEA\\SPOOL\\GWNODE\\" + JobFile('A'),
                  "C:\\UUPCA\\SPOOL\\" + UupcSysAnswer("D.gwnodeA000001"))})
        << a.err;
    const ProgramResult again = RunProgram(Prepare('B', cwd_b, env));
    EXPECT_EQ(again.exit_code, 0) << b.err << again.err;

    for (const char which : {'A', 'B'}) {
      const std::string name(1, which);
      const std::string place =
          UupcSysAnswer(which == 'A' ? "D.gwnodeA000001" : "D.gwnodeB000002");
      EXPECT_EQ(FilesBelow(Drive().Host("UUPC" + name + "/SPOOL")),
                (Files{{Slashed(place), "the job of gateway " + name + "\r\n"}}))
          << name;
      EXPECT_TRUE(Drive().List("GATE" + name + "/SPOOL/GWNODE").empty())
          << name;
    }
    return b;
  }
  static std::string Slashed(std::string path) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }

  ConverterRun run_;
  UupcInstall install_{run_};
};

// B's run must not empty or take the swap file that holds A's image while
// A's helper runs, and A must get its own image back.
TEST_F(TwoGatewaysTest, RunsWithOneSwapFolderKeepTheirOwnImages) {
  Drive().MakeDir("SWAP");
  Gateway('A', "C:\\SWAP\\", false);
  Gateway('B', "C:\\SWAP\\", false);
  RunASideBySideWithB("GATEA", "GATEB", {});
  EXPECT_TRUE(Drive().List("SWAP").empty());
}

class OneFolderTest : public TwoGatewaysTest,
                      public ::testing::WithParamInterface<bool> {};

// Both run in one current folder, where the helper leaves its answer: B's
// lookup must neither remove nor take the answer A's helper has left, with
// the images in swap files or in expanded memory.
TEST_P(OneFolderTest, RunsInOneFolderTakeTheirOwnAnswers) {
  const bool ems = GetParam();
  Drive().MakeDir("WORK");
  Drive().MakeDir("SWAPA");
  Drive().MakeDir("SWAPB");
  Gateway('A', "C:\\SWAPA\\", ems);
  Gateway('B', "C:\\SWAPB\\", ems);
  std::vector<std::string> env = {"TW_HOLD_AFTER=1"};
  if (ems) env.push_back("TWEMS_PAGES=64");
  const ProgramResult b = RunASideBySideWithB("WORK", "WORK", env);
  EXPECT_EQ(b.exit_code, 75);
  EXPECT_EQ(StatusMessages(b.err),
            std::vector<std::string>{
                "Another run is looking up in C:\\WORK, the folder of "
                "TWOUT.TXT: no further lookup is made"});
  EXPECT_TRUE(Drive().List("WORK").empty());
}

INSTANTIATE_TEST_SUITE_P(Images, OneFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "InExpandedMemory"
                                                         : "InSwapFiles");
                         });

}  // namespace
