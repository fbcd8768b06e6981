// Files that another program holds open, run against the built converters:
// a program of someone else's (a shell that opens a file and waits) holds a
// job's file while a pass runs, and the job waits whole, then goes whole
// once the file is closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ctime>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kFxSpool[] = "FX/SPOOL/NEIGHBR";
constexpr char kUupcReceived[] = "UUPC/SPOOL/hubsys/X";
constexpr char kUupcData[] = "UUPC/SPOOL/hubsys/D";
// Where UUPC_SYS.EXE places D.hubsysB0017.
constexpr char kB0017[] = "3y-f!c7";
const std::string kHeld = " waits: another program holds it open";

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

// A program that is not ours: a shell that runs `script` with the words
// `args` ($1 on), says "ready" once it is under way, and ends when told.
class Peer {
 public:
  Peer(const std::string& script, const std::vector<std::string>& args) {
    int to_peer[2];
    int from_peer[2];
    if (pipe(to_peer) != 0 || pipe(from_peer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_peer[0], 0);
      dup2(from_peer[1], 1);
      close(to_peer[1]);
      close(from_peer[0]);
      std::vector<const char*> argv = {"sh", "-c", script.c_str(), "peer"};
      for (const std::string& arg : args) argv.push_back(arg.c_str());
      argv.push_back(nullptr);
      execv("/bin/sh", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(to_peer[0]);
    close(from_peer[1]);
    tell_ = to_peer[1];
    hear_ = from_peer[0];
  }
  ~Peer() { End(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The first line the peer writes.
  std::string Heard() {
    std::string line;
    char c = 0;
    while (read(hear_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Closes its standard input, on which it waits to end, and waits for it.
  int End() {
    if (pid_ <= 0) return -1;
    close(tell_);
    close(hear_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int tell_ = -1;
  int hear_ = -1;
};

// Opens the file for appending, as a writer still at work, and keeps it
// open until told to end.
constexpr char kHoldScript[] = "exec 3>>\"$1\" || exit 1; echo ready; read _ || :";

void QueueFx(const TempDrive& drive) {
  drive.WriteFile(In(kFxSpool, "QB0001.X"),
                  "U uucp neighbr\r\nF D.neighbrB0001\r\nC rmail x\r\n");
  drive.WriteFile(In(kFxSpool, "XB0001.D"), "received\r\n");
}
void QueueGateway(const TempDrive& drive) {
  const std::string data = "D.gwnodeA000010";
  const std::string execute = "D.gwnodeX00001";
  drive.WriteFile(In(kGatewayOut, "1A000010.CMD"),
                  "S " + data + " " + data + " uucp - " + data + " 0666\r\n" +
                      "S " + execute + " X.gwnodeX00001 uucp - " + execute +
                      " 0666\r\n");
  drive.WriteFile(In(kGatewayOut, "1A000010.DAT"), "queued data\r\n");
  drive.WriteFile(In(kGatewayOut, "1A000010.XQT"), "U uucp gwnode\r\n");
}
const std::string kUupcExecute =
    "U uucp hubsys\r\nF D.hubsysB0017\r\nC rmail someone\r\n";
void QueueUupc(const TempDrive& drive) {
  drive.WriteFile(In(kUupcReceived, "E1.X"), kUupcExecute);
  drive.WriteFile(In(kUupcData, kB0017), "hello\n");
}

class HeldOpenRun {
 public:
  HeldOpenRun() {
    run_.WriteConfig(ConfigFields{});
    ConfigFields uupc;
    uupc.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
    uupc.remote_system_name = "hubsys";
    run_.Drive().MakeDir("UGATE");
    run_.WriteConfig(uupc, "UGATE/TW.CFG");
  }
  TempDrive& Drive() { return run_.Drive(); }
  // A run of tw2fx, or of tw2uupc with its TW.CFG of C:\UGATE and the real
  // UUPC_SYS.EXE beside the built programs.
  ProgramRun Prepare(const std::string& program, const std::string& mode,
                     const std::vector<std::string>& env = {}) const {
    const bool uupc = program == "tw2uupc";
    ProgramRun prepared =
        run_.Prepare(program, {mode}, uupc ? "UGATE" : "GATE");
    std::vector<std::string> kept;
    for (const std::string& entry : prepared.env) {
      if (!entry.starts_with("TW=")) kept.push_back(entry);
    }
    kept.push_back(uupc ? "TW=C:\\UGATE" : "TW=C:\\GATE");
    kept.insert(kept.end(), env.begin(), env.end());
    prepared.env = kept;
    return prepared;
  }
  ConverterResult Run(const ProgramRun& prepared) { return run_.Run(prepared); }

 private:
  ConverterRun run_;
};

struct HeldCase {
  const char* program;
  const char* mode;
  const char* held;    // below the drive root
  const char* shown;   // the held file as the line names it; empty: no line
  const char* source;  // the job's folder, which it leaves whole
};

std::ostream& operator<<(std::ostream& out, const HeldCase& c) {
  return out << c.program << " " << c.mode << " " << c.held;
}

class HeldFileTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldFileTest, TheJobWaitsWholeAndGoesWholeOnceTheFileIsClosed) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  const HeldCase& c = GetParam();
  HeldOpenRun run;
  QueueFx(run.Drive());
  QueueGateway(run.Drive());
  QueueUupc(run.Drive());
  const Files before = Tree(run.Drive(), c.source);

  Peer peer(kHoldScript, {run.Drive().Host(c.held)});
  ASSERT_EQ(peer.Heard(), "ready");
  const ConverterResult held = run.Run(run.Prepare(c.program, c.mode));
  EXPECT_EQ(held.exit_code, 0) << held.err;
  EXPECT_EQ(Tree(run.Drive(), c.source), before);
  EXPECT_NE(held.err.find("; 1 waits (1 file held open)\n"), std::string::npos)
      << held.err;
  const std::vector<std::string> lines = StatusMessages(held.err);
  if (*c.shown != '\0') {
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.shown + kHeld),
              lines.end())
        << held.err;
  }
  // Nothing said it moved.
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.starts_with("Moving ")) << line;
  }
  EXPECT_EQ(peer.End(), 0);

  const ConverterResult free = run.Run(run.Prepare(c.program, c.mode));
  EXPECT_EQ(free.exit_code, 0) << free.err;
  EXPECT_NE(free.err.find("; none waits\n"), std::string::npos) << free.err;
  const Files after = Tree(run.Drive(), c.source);
  for (const auto& [name, content] : before) {
    EXPECT_EQ(after.count(name), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, HeldFileTest,
    ::testing::Values(
        HeldCase{"tw2fx", "TOSS", "FX/SPOOL/NEIGHBR/XB0001.D",
                 "C:\\FX\\SPOOL\\NEIGHBR\\XB0001.D", kFxSpool},
        HeldCase{"tw2fx", "SCAN", "GATE/SPOOL/GWNODE/1A000010.DAT",
                 "C:\\GATE\\SPOOL\\GWNODE\\1A000010.DAT", kGatewayOut},
        HeldCase{"tw2fx", "SCAN", "GATE/SPOOL/GWNODE/1A000010.XQT",
                 "C:\\GATE\\SPOOL\\GWNODE\\1A000010.XQT", kGatewayOut},
        HeldCase{"tw2uupc", "TOSS", "UUPC/SPOOL/hubsys/D/3y-f!c7",
                 "C:\\UUPC\\SPOOL\\hubsys\\D\\3y-f!c7", "UUPC/SPOOL/hubsys"},
        HeldCase{"tw2uupc", "TOSS", "UUPC/SPOOL/hubsys/X/E1.X", "",
                 "UUPC/SPOOL/hubsys"},
        HeldCase{"tw2uupc", "SCAN", "GATE/SPOOL/GWNODE/1A000010.DAT",
                 "C:\\GATE\\SPOOL\\GWNODE\\1A000010.DAT", kGatewayOut},
        HeldCase{"tw2uupc", "SCAN", "GATE/SPOOL/GWNODE/1A000010.XQT",
                 "C:\\GATE\\SPOOL\\GWNODE\\1A000010.XQT", kGatewayOut},
        HeldCase{"tw2uupc", "SCAN", "GATE/SPOOL/GWNODE/1A000010.CMD",
                 "C:\\GATE\\SPOOL\\GWNODE\\1A000010.CMD", kGatewayOut}));

// Another program's rewrite of an execute file that tw2uupc holds during its
// lookup: the lookup (a UUPC_SYS.EXE that calls the real one) lets the peer
// open the file, and goes on once the kernel shows the peer's open waiting
// on tw2uupc's lease. The rewrite never reaches the gateway in that run;
// the job, as rewritten, goes whole at the next.
TEST(HeldOpenLookupTest, AnExecuteFileRewrittenDuringTheLookupStays) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  HeldOpenRun run;
  QueueUupc(run.Drive());
  const std::string execute = run.Drive().Host(In(kUupcReceived, "E1.X"));
  const std::string fifo = run.Drive().Host("peer.go");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string rewritten =
      "U uucp hubsys\r\nF D.hubsysB0017\r\nC rmail other\r\n";
  // Waits for the lookup's word, then rewrites the file.
  Peer peer("read _ < \"$1\"; printf '%s' \"$3\" > \"$2\"; echo done; read _ || :",
            {fifo, execute, rewritten});

  struct stat st;
  ASSERT_EQ(stat(execute.c_str(), &st), 0);
  run.Drive().MakeDir("LOOKUP");
  const std::string helper = run.Drive().Host("LOOKUP/UUPC_SYS.EXE");
  {
    std::ofstream out(helper);
    out << "#!/bin/sh\n"
        << "if [ -p '" << fifo << "' ]; then\n"
        << "  echo go > '" << fifo << "'\n"
        << "  until grep -q 'BREAKING.*:" << st.st_ino << " ' /proc/locks; do"
        << " :; done\n"
        << "fi\n"
        << "exec '" << BinPath("UUPC_SYS.EXE") << "' \"$@\"\n";
  }
  chmod(helper.c_str(), 0755);
  for (const char* program : {"tw2uupc", "COMMAND.COM"}) {
    std::filesystem::copy_file(BinPath(program),
                               run.Drive().Host(In("LOOKUP", program)));
  }
  ProgramRun first = run.Prepare("tw2uupc", "TOSS");
  first.program = run.Drive().Host("LOOKUP/tw2uupc");
  const ConverterResult held = run.Run(first);
  EXPECT_EQ(held.exit_code, 0) << held.err;
  EXPECT_EQ(peer.Heard(), "done");
  EXPECT_EQ(StatusMessages(held.err),
            std::vector<std::string>{
                "C:\\UUPC\\SPOOL\\HUBSYS\\X\\E1.X" + kHeld});
  EXPECT_TRUE(run.Drive().List("GATE/SPOOL/HUBSYS").empty());
  EXPECT_EQ(run.Drive().ReadFile(In(kUupcReceived, "E1.X")), rewritten);
  EXPECT_EQ(peer.End(), 0);

  std::filesystem::remove(fifo);
  const ConverterResult next = run.Run(first);
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(Contents(run.Drive(), "GATE/SPOOL/HUBSYS"),
            (Files{{"D_0001", "hello\n"}, {"X_0001", rewritten}}));
}

// Without CAP_LEASE a run cannot lease a file of another user: a file
// changed within the settle time is taken as one still being written.
TEST(HeldOpenSettleTest, WithoutALeaseARecentFileWaitsForTheSettleTime) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) {
    GTEST_SKIP() << "needs setpriv and root";
  }
  HeldOpenRun run;
  QueueFx(run.Drive());
  const std::string data = run.Drive().Host(In(kFxSpool, "XB0001.D"));
  ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
  const Files before = Tree(run.Drive(), kFxSpool);
  const auto without_lease = [&](const char* settle) {
    ProgramRun prepared =
        run.Prepare("tw2fx", "TOSS", {std::string("TWSETTLE_SECONDS=") + settle});
    prepared.wrapper = {"setpriv", "--bounding-set=-lease",
                        "--inh-caps=-lease", "--"};
    return run.Run(prepared);
  };

  const ConverterResult young = without_lease("86400");
  EXPECT_EQ(young.exit_code, 0) << young.err;
  EXPECT_EQ(StatusMessages(young.err),
            std::vector<std::string>{
                "C:\\FX\\SPOOL\\NEIGHBR\\XB0001.D waits: it changed less than "
                "86400 s ago (no lease can be had there, so a recent change is "
                "taken as a writer still at work)"});
  EXPECT_NE(young.err.find("; 1 waits (1 file held open)\n"), std::string::npos)
      << young.err;
  EXPECT_EQ(Tree(run.Drive(), kFxSpool), before);

  // With no settle time, a change ahead of the clock is still a recent one;
  // one a day ago is not.
  const auto change_at = [&data](time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, data.c_str(), times, 0);
  };
  ASSERT_EQ(change_at(time(nullptr) + 86400), 0);
  const ConverterResult ahead = without_lease("0");
  EXPECT_EQ(ahead.exit_code, 0) << ahead.err;
  EXPECT_EQ(StatusMessages(ahead.err).size(), 1u) << ahead.err;
  EXPECT_EQ(Tree(run.Drive(), kFxSpool), before);

  ASSERT_EQ(change_at(time(nullptr) - 86400), 0);
  const ConverterResult settled = without_lease("0");
  EXPECT_EQ(settled.exit_code, 0) << settled.err;
  EXPECT_NE(settled.err.find("1 job in, 0 out; none waits"), std::string::npos)
      << settled.err;
  EXPECT_TRUE(run.Drive().List(kFxSpool).empty());
}

// The command file tw2fx writes is given the owner of FXUUCICO's folder,
// whose files a run without CAP_LEASE cannot lease: its change is the run's
// own, and it takes its name at once.
TEST(HeldOpenSettleTest, AFileTheRunWroteItselfIsNoWritersFile) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0) {
    GTEST_SKIP() << "needs setpriv and root";
  }
  HeldOpenRun run;
  QueueGateway(run.Drive());
  run.Drive().MakeDir(kFxSpool);
  ASSERT_EQ(chown(run.Drive().Host(kFxSpool).c_str(), 65534, 65534), 0);
  ProgramRun prepared =
      run.Prepare("tw2fx", "SCAN", {"TWSETTLE_SECONDS=86400"});
  prepared.wrapper = {"setpriv", "--bounding-set=-lease", "--inh-caps=-lease",
                      "--"};
  const ConverterResult result = run.Run(prepared);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("0 jobs in, 1 out; none waits"), std::string::npos)
      << result.err;
  EXPECT_EQ(run.Drive().List(kFxSpool),
            (std::vector<std::string>{"1A000010.CMD", "1A000010.DAT",
                                      "1A000010.XQT"}));
}

}  // namespace
