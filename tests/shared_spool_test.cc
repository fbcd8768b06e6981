// Runs that share a gateway spool: one at a time, whichever converter runs,
// and whatever two runs started together do, every job arrives once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_locks.h"
#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kFxSpool[] = "FX/SPOOL/NEIGHBR";
constexpr char kUupcSpool[] = "UUPC/SPOOL";
const std::string kBusy = "Another run holds the gateway spool C:\\GATE\\SPOOL\\.";

std::string Printed(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Every file below a folder of the drive, by its path below that folder.
Files Tree(const TempDrive& drive, std::string_view relative = "") {
  Files files;
  const std::filesystem::path root = drive.Host(relative);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    files[std::filesystem::relative(it->path(), root).string()] =
        content.str();
  }
  return files;
}

// Job `index` (from 0) as FXUUCICO received it, and what its data holds.
std::string ReceivedData(int index) {
  return Printed("received %04d\r\n", index + 1);
}
void Receive(const TempDrive& drive, int index) {
  const std::string seq = Printed("%04d", index + 1);
  drive.WriteFile(In(kFxSpool, "QB" + seq + ".X"),
                  "U uucp neighbr\r\nF D.neighbrB" + seq + "\r\nC rmail x\r\n");
  drive.WriteFile(In(kFxSpool, "XB" + seq + ".D"), ReceivedData(index));
}

// Gateway job `index` (from 0): its three files under one stem. The number
// sits before a fixed last character, which UUPC's name of an execute file
// drops.
std::string QueuedData(int index) {
  return Printed("queued data %05d\r\n", index + 1);
}
std::string QueuedExecute(int index) {
  return Printed("U uucp gwnode\r\nC rmail %05d\r\n", index + 1);
}
void Queue(const TempDrive& drive, int index) {
  const std::string stem = Printed("1A%05d0", index + 1);
  const std::string data = "D.gwnode" + stem.substr(1);
  const std::string execute = "D.gwnodeX" + stem.substr(2);
  drive.WriteFile(In(kGatewayOut, stem + ".CMD"),
                  "S " + data + " " + data + " uucp - " + data + " 0666\r\n" +
                      "S " + execute + " X.gwnodeX" + stem.substr(2) +
                      " uucp - " + execute + " 0666\r\n");
  drive.WriteFile(In(kGatewayOut, stem + ".DAT"), QueuedData(index));
  drive.WriteFile(In(kGatewayOut, stem + ".XQT"), QueuedExecute(index));
}

// tw2uupc's own TW.CFG in C:\UGATE names the same gateway spool as
// tw2fx's in C:\GATE.
void WriteUupcConfig(ConverterRun& run) {
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  run.Drive().MakeDir("UGATE");
  run.WriteConfig(fields, "UGATE/TW.CFG");
}

// A run of tw2fx, or of tw2uupc with its TW.CFG of C:\UGATE and the real
// UUPC_SYS.EXE. Runs beside another share no screen dump.
ProgramRun Prepare(const ConverterRun& run, const std::string& program,
                   const std::string& mode,
                   const std::vector<std::string>& env = {},
                   bool screen = false) {
  const bool uupc = program == "tw2uupc";
  ProgramRun prepared = run.Prepare(program, {mode}, uupc ? "UGATE" : "GATE");
  std::vector<std::string> kept;
  for (const std::string& entry : prepared.env) {
    if ((!screen && entry.starts_with("TWSCREEN_DUMP=")) ||
        entry.starts_with("TW=")) {
      continue;
    }
    kept.push_back(entry);
  }
  kept.push_back(uupc ? "TW=C:\\UGATE" : "TW=C:\\GATE");
  kept.insert(kept.end(), env.begin(), env.end());
  prepared.env = kept;
  prepared.time_limit = 300;
  return prepared;
}

// Two runs started together.
std::vector<ProgramResult> RunTogether(const ProgramRun& first,
                                       const ProgramRun& second) {
  std::vector<ProgramResult> results(2);
  std::thread other([&] { results[1] = RunProgram(second); });
  results[0] = RunProgram(first);
  other.join();
  return results;
}

// Each of the `jobs` queued jobs is in exactly one of the transports, whole:
// its data and execute files by content, beside each other, and one command
// file for each job in all.
void ExpectEachQueuedJobOnce(const TempDrive& drive, int jobs) {
  std::map<std::string, std::string> where;  // content -> transport and path
  std::map<std::string, int> seen;
  int commands = 0;
  for (const char* transport : {kFxSpool, kUupcSpool}) {
    for (const auto& [path, content] : Tree(drive, transport)) {
      ++seen[content];
      where[content] = std::string(transport);
      if (path.ends_with(".CMD") || path.find("/C/") != std::string::npos) {
        ++commands;
      }
    }
  }
  EXPECT_EQ(commands, jobs);
  for (int i = 0; i < jobs; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[QueuedData(i)], 1);
    EXPECT_EQ(seen[QueuedExecute(i)], 1);
    EXPECT_EQ(where[QueuedData(i)], where[QueuedExecute(i)]);
  }
  EXPECT_TRUE(Tree(drive, kGatewayOut).empty());
}

// Each of the `jobs` received jobs is in the gateway once, under one
// number for its execute and data files.
void ExpectEachReceivedJobOnce(const TempDrive& drive, int jobs) {
  const Files arrived = Tree(drive, kGatewayIn);
  EXPECT_EQ(arrived.size(), static_cast<std::size_t>(2 * jobs));
  std::map<std::string, int> seen;
  for (const auto& [name, content] : arrived) {
    if (!name.starts_with("X_")) continue;
    const std::size_t from = content.find("F D.neighbrB");
    ASSERT_NE(from, std::string::npos) << name;
    const int index = std::stoi(content.substr(from + 12, 4)) - 1;
    const auto data = arrived.find("D_" + name.substr(2));
    ASSERT_NE(data, arrived.end()) << name;
    EXPECT_EQ(data->second, ReceivedData(index)) << name;
    ++seen[data->second];
  }
  for (int i = 0; i < jobs; ++i) EXPECT_EQ(seen[ReceivedData(i)], 1) << i;
  for (const auto& [name, content] : Tree(drive, kFxSpool)) {
    EXPECT_FALSE(name.ends_with(".X") || name.ends_with(".D")) << name;
  }
}

class SharedSpoolTest : public ::testing::Test {
 protected:
  SharedSpoolTest() {
    run_.WriteConfig(ConfigFields{});
    WriteUupcConfig(run_);
  }
  TempDrive& Drive() { return run_.Drive(); }

  ConverterRun run_;
};

// A run that finds the spool held ends at once, having touched nothing, and
// does its work once the holder has let go.
TEST_F(SharedSpoolTest, ARunThatFindsTheSpoolHeldTouchesNoJob) {
  const struct {
    const char* program;
    const char* mode;
  } cases[] = {{"tw2fx", ""},      {"tw2fx", "TOSS"},   {"tw2fx", "SCAN"},
               {"tw2uupc", ""},    {"tw2uupc", "TOSS"}, {"tw2uupc", "SCAN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.mode);
    Receive(Drive(), 0);
    Queue(Drive(), 0);
    // An interrupted pair's record is the first thing a run would touch.
    Drive().WriteFile("GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$", "not ours");
    const Files before = Tree(Drive());

    dos::FolderLock lock;
    ASSERT_EQ(dos::LockFolder("C:\\GATE\\SPOOL\\", 0, &lock), 0);
    const ConverterResult held = run_.Run(
        Prepare(run_, c.program, c.mode, {"TWLOCK_WAIT=0"}, true));
    dos::UnlockFolder(&lock);
    EXPECT_EQ(held.exit_code, 75) << held.err;
    EXPECT_EQ(held.out, "");
    EXPECT_EQ(StatusMessages(held.err), std::vector<std::string>{kBusy});
    // The jobs it never looked at are not said to be done.
    EXPECT_TRUE(held.err.ends_with(
        "\nStopped with status 75: 0 jobs in, 0 out; none waits\n"))
        << held.err;
    EXPECT_EQ(held.screen.Row(6), "09:05:03  " + kBusy);
    EXPECT_EQ(Tree(Drive()), before);

    std::filesystem::remove(Drive().Host("GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$"));
    const ProgramResult free =
        RunProgram(Prepare(run_, c.program, c.mode));
    EXPECT_EQ(free.exit_code, 0) << free.err;
    const std::string mode = c.mode;
    if (mode != "TOSS") {
      EXPECT_TRUE(Tree(Drive(), kGatewayOut).empty());
    }
    if (mode != "SCAN" && c.program == std::string("tw2fx")) {
      ExpectEachReceivedJobOnce(Drive(), 1);
    }
    std::filesystem::remove_all(Drive().Host("GATE/SPOOL"));
    std::filesystem::remove_all(Drive().Host("FX"));
    std::filesystem::remove_all(Drive().Host("UUPC"));
  }
}

// Until the spool is made, the folder above it stands for it.
TEST_F(SharedSpoolTest, ASpoolNotMadeYetIsHeldThroughTheFolderAbove) {
  Receive(Drive(), 0);
  const Files before = Tree(Drive());
  dos::FolderLock lock;
  ASSERT_EQ(dos::LockFolder("C:\\GATE", 0, &lock), 0);
  const ProgramResult held =
      RunProgram(Prepare(run_, "tw2fx", "TOSS", {"TWLOCK_WAIT=0"}));
  dos::UnlockFolder(&lock);
  EXPECT_EQ(held.exit_code, 75) << held.err;
  EXPECT_EQ(StatusMessages(held.err), std::vector<std::string>{kBusy});
  EXPECT_EQ(Tree(Drive()), before);
  EXPECT_FALSE(Drive().Exists("GATE/SPOOL"));

  const ProgramResult free = RunProgram(Prepare(run_, "tw2fx", "TOSS"));
  EXPECT_EQ(free.exit_code, 0) << free.err;
  ExpectEachReceivedJobOnce(Drive(), 1);
}

TEST_F(SharedSpoolTest, WhereTheSpoolCannotBeLockedTheRunSaysSoAndGoesOn) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  Queue(Drive(), 0);
  ProgramRun program = Prepare(run_, "tw2fx", "SCAN");
  program.wrapper = Strace({"-e", "inject=flock:error=ENOLCK"});
  const ProgramResult result = RunProgram(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> lines = StatusMessages(result.err);
  ASSERT_EQ(lines.size(), 4u) << result.err;
  EXPECT_EQ(lines[0],
            "The gateway spool C:\\GATE\\SPOOL\\ cannot be locked; other runs "
            "are not kept off it.");
  ExpectEachQueuedJobOnce(Drive(), 1);
}

// The source of a replacing move vanishes as the move is made, as when
// another run has just taken it: the file the target's name held stays.
TEST_F(SharedSpoolTest, AReplaceWhoseSourceHasGoneLeavesTheTarget) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  Drive().WriteFile(In(kGatewayOut, "ABCDEFGH.DAT"), "this run's");
  Drive().WriteFile(In(kFxSpool, "1BCDEFGH.DAT"), "an earlier run's");
  ProgramRun program = Prepare(run_, "tw2fx", "SCAN");
  program.wrapper =
      Strace({"-e", "inject=rename,renameat,renameat2,linkat:error=ENOENT"});
  const ProgramResult result = RunProgram(program);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Tree(Drive(), kFxSpool), (Files{{"1BCDEFGH.DAT", "an earlier run's"}}));
  EXPECT_EQ(Tree(Drive(), kGatewayOut), (Files{{"ABCDEFGH.DAT", "this run's"}}));
}

// Two runs started together: whichever gets the spool first does the work,
// the other waits and does what is left, or gives up after its wait.
// Either way no job is lost, doubled or split, whatever the timing.
constexpr int kRaceJobs = 300;

void ExpectOneDidTheWork(const std::vector<ProgramResult>& results) {
  int done = 0;
  for (const ProgramResult& result : results) {
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 75)
        << result.exit_code << "\n" << result.err;
    if (result.exit_code == 0) ++done;
  }
  EXPECT_GE(done, 1);
}

TEST_F(SharedSpoolTest, TwoTw2fxRunsTogetherDeliverEveryJobOnce) {
  for (int i = 0; i < kRaceJobs; ++i) {
    Receive(Drive(), i);
    Queue(Drive(), i);
  }
  const ProgramRun run = Prepare(run_, "tw2fx", "");
  ExpectOneDidTheWork(RunTogether(run, run));
  ExpectEachReceivedJobOnce(Drive(), kRaceJobs);
  ExpectEachQueuedJobOnce(Drive(), kRaceJobs);
}

TEST_F(SharedSpoolTest, TwoTw2fxScansTogetherDeliverEveryJobOnce) {
  for (int i = 0; i < kRaceJobs; ++i) Queue(Drive(), i);
  const ProgramRun run = Prepare(run_, "tw2fx", "SCAN");
  ExpectOneDidTheWork(RunTogether(run, run));
  ExpectEachQueuedJobOnce(Drive(), kRaceJobs);
}

// Both converters hand the one gateway's queued jobs on, each to its own
// transport: a job goes to one of them, whole.
TEST_F(SharedSpoolTest, Tw2fxAndTw2uupcOnOneGatewayDeliverEveryJobOnce) {
  constexpr int kJobs = 60;
  for (int i = 0; i < kJobs; ++i) Queue(Drive(), i);
  ExpectOneDidTheWork(RunTogether(Prepare(run_, "tw2fx", "SCAN"),
                                  Prepare(run_, "tw2uupc", "SCAN")));
  ExpectEachQueuedJobOnce(Drive(), kJobs);
}

}  // namespace
