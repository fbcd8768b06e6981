// tw2fx's inbound pass, run as the built program on a spool tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/converter_run.h"
#include "tests/host_env.h"

namespace {

constexpr char kTransport[] = "FX/SPOOL/NEIGHBR";
constexpr char kGatewayIn[] = "GATE/SPOOL/NEIGHBR";
constexpr char kTransportDos[] = "C:\\FX\\SPOOL\\NEIGHBR\\";
constexpr char kGatewayInDos[] = "C:\\GATE\\SPOOL\\NEIGHBR\\";

const std::string kExampleExecute =
    "U user neighbr\r\nF D.neighbrB0001\r\nC command\r\n";
const std::string kExampleData =
    "From: sysop@neighbr\r\nTo: user@gwnode\r\n\r\nHello.\r\n";

std::string MovingIn(const std::string& transport_name,
                     const std::string& gateway_name) {
  return Moving(kTransportDos + transport_name, kGatewayInDos + gateway_name);
}

class Tw2fxInboundTest : public ::testing::Test {
 protected:
  Tw2fxInboundTest() { run_.WriteConfig(ConfigFields{}); }

  TempDrive& Drive() { return run_.Drive(); }
  void Receive(const Files& files) {
    for (const auto& [name, content] : files) {
      Drive().WriteFile(In(kTransport, name), content);
    }
  }
  Files Contents(const char* dir) { return ::Contents(Drive(), dir); }
  // Runs the inbound pass alone; every run here ends in order.
  std::vector<std::string> Toss() {
    last_ = run_.Run("tw2fx", {"TOSS"});
    EXPECT_EQ(last_.exit_code, 0) << last_.err;
    EXPECT_EQ(last_.out, "");
    return StatusMessages(last_.err);
  }

  ConverterRun run_;
  ConverterResult last_;
};

TEST_F(Tw2fxInboundTest, HandsAJobToTheGatewayExecuteFileFirst) {
  Receive({{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}});

  EXPECT_EQ(Toss(), (std::vector<std::string>{MovingIn("QB0001.X", "X_0001"),
                                              MovingIn("XB0001.D", "D_0001")}));
  EXPECT_EQ(Contents(kGatewayIn),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
  EXPECT_TRUE(Drive().List(kTransport).empty());

  EXPECT_EQ(last_.screen.Row(5), "Tarnwick to FXUUCICO Converter");
  EXPECT_EQ(last_.screen.Row(6), "09:05:03  " + MovingIn("QB0001.X", "X_0001"));
  EXPECT_EQ(last_.screen.Row(7), "09:05:03  " + MovingIn("XB0001.D", "D_0001"));
  EXPECT_EQ(last_.screen.Row(8), "");
}

TEST_F(Tw2fxInboundTest, GivesEachJobTheNextNumber) {
  Receive({{"QB0001.X", "F D.neighbrB0001\r\n"},
           {"XB0001.D", "first"},
           {"QB0002.X", "F D.neighbrB0002\r\n"},
           {"XB0002.D", "second"}});

  EXPECT_EQ(Toss().size(), 4u);
  const Files arrived = Contents(kGatewayIn);
  ASSERT_EQ(arrived.size(), 4u);
  // Whichever was listed first, each number holds one whole job.
  for (const char* number : {"0001", "0002"}) {
    SCOPED_TRACE(number);
    const std::string& execute = arrived.at(std::string("X_") + number);
    const std::string& data = arrived.at(std::string("D_") + number);
    EXPECT_EQ(data, execute == "F D.neighbrB0001\r\n" ? "first" : "second");
  }
  EXPECT_NE(arrived.at("X_0001"), arrived.at("X_0002"));
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

// Holds the run in the write of its second status line, once the first
// (as long as `first_line`) is written, and meanwhile gives the gateway
// job 0005 as another program would.
void GiveJob5WhileHeld(ProgramRun& program, TempDrive& drive,
                       const std::string& first_line) {
  program.error_pipe_room = ("09:05:03  " + first_line + "\n").size();
  program.while_running = [&drive, limit = program.time_limit](int pipe) {
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    int held = 0;
    while (ioctl(pipe, FIONREAD, &held) == 0 &&
           held < static_cast<int>(sysconf(_SC_PAGESIZE)) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drive.WriteFile(In(kGatewayIn, "X_0005"), "another job");
  };
}

// The jobs of a run are numbered together, but each takes the number that
// is next as it moves: another program gives the gateway job 0005 while the
// first job moves (the run waits on its screen meanwhile), and the second
// job takes 0006, not the 0002 it would have had.
// A folder named like a job keeps only its own number from the pairs.
TEST_F(Tw2fxInboundTest, AFolderUnderAJobNumberTakesOnlyThatNumber) {
  Drive().MakeDir(In(kGatewayIn, "D_0002"));
  Drive().MakeDir(In(kGatewayIn, "X_0500"));
  Receive({{"QB0001.X", "F D.neighbrB0001\r\n"},
           {"XB0001.D", "first"},
           {"QB0002.X", "F D.neighbrB0002\r\n"},
           {"XB0002.D", "second"}});
  // The dry run numbers the pairs as the real run does.
  const ConverterResult dry = run_.Run("tw2fx", {"-n", "TOSS"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.err.find(std::string(kGatewayInDos) + "D_0003 "),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(dry.err.find("_0002"), std::string::npos) << dry.err;

  EXPECT_EQ(Toss(), (std::vector<std::string>{MovingIn("QB0001.X", "X_0001"),
                                              MovingIn("XB0001.D", "D_0001"),
                                              MovingIn("QB0002.X", "X_0003"),
                                              MovingIn("XB0002.D", "D_0003")}));
  EXPECT_EQ(Drive().List(kGatewayIn),
            (std::vector<std::string>{"D_0001", "D_0002", "D_0003", "X_0001",
                                      "X_0003", "X_0500"}));
}

TEST_F(Tw2fxInboundTest, AJobTakesTheNumberThatIsNextAsItMoves) {
  const Files jobs = {{"QB0001.X", "F D.neighbrB0001\r\n"},
                      {"XB0001.D", "first"},
                      {"QB0002.X", "F D.neighbrB0002\r\n"},
                      {"XB0002.D", "second"}};
  Receive(jobs);
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  // Both jobs' first lines are as long.
  GiveJob5WhileHeld(program, Drive(), MovingIn("QB0001.X", "X_0001"));

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> lines = StatusMessages(result.err);
  ASSERT_EQ(lines.size(), 4u) << result.err;
  // Whichever was listed first.
  const std::string first =
      lines[0] == MovingIn("QB0001.X", "X_0001") ? "1" : "2";
  const std::string second = first == "1" ? "2" : "1";
  EXPECT_EQ(lines[0], MovingIn("QB000" + first + ".X", "X_0001"));
  EXPECT_EQ(lines[2], MovingIn("QB000" + second + ".X", "X_0006"));
  EXPECT_EQ(Contents(kGatewayIn),
            (Files{{"D_0001", jobs.at("XB000" + first + ".D")},
                   {"D_0006", jobs.at("XB000" + second + ".D")},
                   {"X_0001", jobs.at("QB000" + first + ".X")},
                   {"X_0005", "another job"},
                   {"X_0006", jobs.at("QB000" + second + ".X")}}));
}

// So do the pairs of a full batch, which moves once the job after it has
// been found: each pair still looks at what others did before it moves.
TEST_F(Tw2fxInboundTest, EachPairOfAFullBatchTakesTheNumberThatIsNext) {
  constexpr int kJobs = 130;
  const auto stem = [](int n) {
    char text[8];
    std::snprintf(text, sizeof text, "B%04d", n);
    return std::string(text);
  };
  for (int n = 1; n <= kJobs; ++n) {
    Receive({{"Q" + stem(n) + ".X", "F D.neighbr" + stem(n) + "\r\n"},
             {"X" + stem(n) + ".D", "data of " + stem(n)}});
  }
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  // Every job's first line is as long.
  GiveJob5WhileHeld(program, Drive(), MovingIn("QB0001.X", "X_0001"));

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(StatusMessages(result.err).size(), 2u * kJobs) << result.err;
  const Files arrived = Contents(kGatewayIn);
  ASSERT_EQ(arrived.size(), 2u * kJobs + 1) << result.err;
  EXPECT_EQ(arrived.at("X_0005"), "another job");
  for (int number = 1; number <= kJobs + 4; ++number) {
    if (number >= 2 && number <= 5) continue;
    char job[8];
    std::snprintf(job, sizeof job, "%04d", number);
    const std::string execute = arrived.at(std::string("X_") + job);
    ASSERT_EQ(execute.size(), std::string("F D.neighbrB0001\r\n").size());
    // Each execute file came with its own data file.
    EXPECT_EQ(arrived.at(std::string("D_") + job),
              "data of " + execute.substr(11, 5));
  }
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

struct ReferenceCase {
  const char* what;
  std::string execute;
  const char* data_file;  // the one that moves; nullptr for none
};

// Which data file an execute file names, if any. The same data files wait
// in every case.
TEST(Tw2fxReferenceTest, TakesTheFirstLineNamingAFile) {
  const Files waiting = {{"XB0001.D", "data 1"},
                         {"XB0002.D", "data 2"},
                         {"XB0003.D", "data 3"},
                         {"XB0009.D", "data 9"},
                         {"X.D", "data of no job"}};
  const ReferenceCase cases[] = {
      {"I before F",
       "U user neighbr\r\nI D.neighbrB0002\r\nF D.neighbrB0003\r\n",
       "XB0002.D"},
      {"two F lines", "F D.neighbrB0003\r\nF D.neighbrB0001\r\n", "XB0003.D"},
      {"lower-case f and i", "f D.neighbrB0001\r\ni D.neighbrB0002\r\n",
       nullptr},
      {"F and a tab", "F\tD.neighbrB0001\r\n", nullptr},
      {"F alone does not qualify",
       "U user neighbr\r\nF\r\nF D.neighbrB0002\r\n", "XB0002.D"},
      {"extra spaces", "F   D.neighbrB0003  \r\n", "XB0003.D"},
      {"no system name", "F B0009\r\n", "XB0009.D"},
      {"LF line ends", "U user neighbr\nF D.neighbrB0001\nC rmail sysop\n",
       "XB0001.D"},
      {"only line, no line end", "F D.neighbrB0001", "XB0001.D"},
      {"no line names a file", "U user neighbr\r\nC rmail sysop\r\n", nullptr},
      // A line of more than 255 characters comes in pieces, each a line.
      {"F beginning a long line's second piece",
       "U" + std::string(254, 'x') + "F D.neighbrB0001\r\n", "XB0001.D"},
      {"F inside a long line's second piece",
       "U" + std::string(255, 'x') + "F D.neighbrB0001\r\n", nullptr},
      {"a wildcard", "F D.neighbr*\r\n", nullptr},
      {"a wildcard with a stem", "F D.neighbrB000?\r\n", nullptr},
      {"nothing left after the system name", "F D.neighbr\r\n", nullptr},
      {"too long for a name", "F D.neighbrB0000001\r\n", nullptr},
      {"a dot after the system name", "F D.neighbrB0.01\r\n", nullptr},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterRun run;
    run.WriteConfig(ConfigFields{});
    Files spool = waiting;
    spool["QJOB.X"] = c.execute;
    for (const auto& [name, content] : spool) {
      run.Drive().WriteFile(In(kTransport, name), content);
    }

    const ConverterResult result = run.Run("tw2fx", {"TOSS"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    Files arrived;
    for (const std::string& name : run.Drive().List(kGatewayIn)) {
      arrived[name] = run.Drive().ReadFile(In(kGatewayIn, name));
    }
    if (c.data_file == nullptr) {
      // The one line names the job that waits.
      const std::vector<std::string> told = StatusMessages(result.err);
      ASSERT_EQ(told.size(), 1u) << result.err;
      EXPECT_TRUE(told[0].starts_with(std::string(kTransportDos) +
                                      "QJOB.X waits: "))
          << told[0];
      EXPECT_TRUE(arrived.empty());
    } else {
      EXPECT_EQ(StatusMessages(result.err),
                (std::vector<std::string>{MovingIn("QJOB.X", "X_0001"),
                                          MovingIn(c.data_file, "D_0001")}));
      EXPECT_EQ(arrived, (Files{{"D_0001", spool.at(c.data_file)},
                                {"X_0001", c.execute}}));
      spool.erase(c.data_file);
      spool.erase("QJOB.X");
    }
    std::vector<std::string> names;
    for (const auto& entry : spool) names.push_back(entry.first);
    EXPECT_EQ(run.Drive().List(kTransport), names);
  }
}

// The execute file comes from the remote system: whatever it names, only
// files of the transport's directory are ever the job's.
TEST(Tw2fxReferenceTest, NamesNothingOutsideTheTransportDirectory) {
  const std::string references[] = {
      "..\\..\\..\\OUTSIDE\\SECRET",
      "D.neighbr\\..\\..\\..\\OUTSIDE\\SECRET",
      "D.neighbr..SECRET",
      "C:\\OUTSIDE\\SECRET",
      "C:SECRET",
      "/OUTSIDE/SECRET",
      "D.neighbr/../../../OUTSIDE/XSECRET",
  };
  const Files outside = {{"OUTSIDE/SECRET.D", "secret"},
                         {"OUTSIDE/XSECRET.D", "secret too"},
                         {"XSECRET.D", "at the root"},
                         {"FX/SPOOL/XSECRET.D", "one level up"}};
  for (const std::string& reference : references) {
    SCOPED_TRACE(reference);
    ConverterRun run;
    run.WriteConfig(ConfigFields{});
    for (const auto& [name, content] : outside) {
      run.Drive().WriteFile(name, content);
    }
    const std::string execute = "U user neighbr\r\nF " + reference + "\r\n";
    run.Drive().WriteFile(In(kTransport, "QB0001.X"), execute);

    const ConverterResult result = run.Run("tw2fx", {"TOSS"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> told = StatusMessages(result.err);
    ASSERT_EQ(told.size(), 1u) << result.err;
    EXPECT_TRUE(told[0].starts_with(std::string(kTransportDos) +
                                    "QB0001.X waits: "))
        << told[0];
    EXPECT_EQ(run.Drive().ReadFile(In(kTransport, "QB0001.X")), execute);
    EXPECT_FALSE(run.Drive().Exists(kGatewayIn));
    for (const auto& [name, content] : outside) {
      EXPECT_EQ(run.Drive().ReadFile(name), content) << name;
    }
  }
}

TEST_F(Tw2fxInboundTest, WaitsForADataFileThatHasNotArrived) {
  Drive().WriteFile(In(kGatewayIn, "D_0004"), "earlier data");
  Drive().WriteFile(In(kGatewayIn, "X_0004"), "earlier execute");
  Receive({{"QB0001.X", kExampleExecute}});

  EXPECT_EQ(Toss(), std::vector<std::string>{
                        std::string(kTransportDos) +
                        "QB0001.X waits: no data file " + kTransportDos +
                        "?B0001.D is there"});
  EXPECT_TRUE(last_.err.ends_with("Done: 0 jobs in, 0 out; 1 waits (1 no "
                                  "pair)\n"))
      << last_.err;
  EXPECT_EQ(Drive().List(kTransport), std::vector<std::string>{"QB0001.X"});
  EXPECT_EQ(Drive().List(kGatewayIn),
            (std::vector<std::string>{"D_0004", "X_0004"}));

  Receive({{"XB0001.D", kExampleData}});
  EXPECT_EQ(Toss(), (std::vector<std::string>{MovingIn("QB0001.X", "X_0005"),
                                              MovingIn("XB0001.D", "D_0005")}));
  EXPECT_EQ(Contents(kGatewayIn), (Files{{"D_0004", "earlier data"},
                                         {"D_0005", kExampleData},
                                         {"X_0004", "earlier execute"},
                                         {"X_0005", kExampleExecute}}));
  EXPECT_TRUE(Drive().List(kTransport).empty());
}

TEST_F(Tw2fxInboundTest, LeavesTheJobWhenNoNumberIsFree) {
  if (kPortablePosix) GTEST_SKIP() << kNoChangeNotification;
  Drive().MakeDir(kGatewayIn);
  const std::string dir = Drive().Host(kGatewayIn);
  for (int n = 1; n <= 65535; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/D_%04d", n);
    const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  const Files job = {{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}};
  Receive(job);

  EXPECT_TRUE(Toss().empty());
  EXPECT_EQ(Contents(kTransport), job);
  EXPECT_EQ(Drive().List(kGatewayIn).size(), 65535u);
}

// A folder that cannot be read may hold any number: the job waits, and the
// job already there keeps its number and its files.
TEST_F(Tw2fxInboundTest, AGatewayFolderThatCannotBeReadCostsNoJob) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const Files waiting = {{"D_0001", "waiting data"},
                         {"X_0001", "waiting execute"}};
  for (const auto& [name, content] : waiting) {
    Drive().WriteFile(In(kGatewayIn, name), content);
  }
  const Files job = {{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}};
  Receive(job);
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  program.wrapper = Strace({"-P", Drive().Host(kGatewayIn), "-e",
                            "inject=getdents64:error=EIO"});

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(StatusMessages(result.err).empty());
  EXPECT_EQ(Contents(kGatewayIn), waiting);
  EXPECT_EQ(Contents(kTransport), job);

  EXPECT_EQ(Toss(), (std::vector<std::string>{MovingIn("QB0001.X", "X_0002"),
                                              MovingIn("XB0001.D", "D_0002")}));
}

// Samba keeps what a Windows or DOS client marks read-only in the stored
// attributes alone; the job stays all the same.
TEST_F(Tw2fxInboundTest, AnExecuteFileMadeReadOnlyThroughSambaStays) {
  const Files job = {{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}};
  Receive(job);
  const std::string execute = Drive().Host(In(kTransport, "QB0001.X"));
  if (setxattr(execute.c_str(), "user.DOSATTRIB", "0x21", 4, 0) != 0) {
    GTEST_SKIP() << "no user xattrs on " << Drive().Root();
  }

  EXPECT_EQ(Toss(), std::vector<std::string>{
                        std::string(kTransportDos) +
                        "QB0001.X waits: it cannot be had alone; another "
                        "program may hold it open"});
  EXPECT_TRUE(last_.err.ends_with("Done: 0 jobs in, 0 out; 1 waits (1 file "
                                  "held open)\n"))
      << last_.err;
  EXPECT_EQ(Contents(kTransport), job);
  EXPECT_FALSE(Drive().Exists(kGatewayIn));
}

// The execute file is only read: a failed close of it is no write error.
TEST_F(Tw2fxInboundTest, AFailedCloseOfTheExecuteFileIsAReadError) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const Files job = {{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}};
  Receive(job);
  ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
  std::vector<std::string> options =
      TraceFile(Drive().Host(In(kTransport, "QB0001.X")));
  options.insert(options.end(), {"-e", "inject=close:error=EIO"});
  program.wrapper = Strace(options);

  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(StatusMessages(result.err),
            std::vector<std::string>{std::string("I/O error 100 (Disk read "
                                                 "error): ") +
                                     kTransportDos + "QB0001.X"});
  EXPECT_EQ(Contents(kTransport), job);
}

TEST_F(Tw2fxInboundTest, AnXqtFileIsNoExecuteFile) {
  Receive({{"QB0001.XQT", kExampleExecute}, {"XB0001.D", kExampleData}});

  EXPECT_TRUE(Toss().empty());
  EXPECT_EQ(Drive().List(kTransport),
            (std::vector<std::string>{"QB0001.XQT", "XB0001.D"}));
  EXPECT_FALSE(Drive().Exists(kGatewayIn));
}

TEST_F(Tw2fxInboundTest, ScanRunsNothingOfThisPass) {
  Receive({{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}});

  const ConverterResult result = run_.Run("tw2fx", {"SCAN"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(StatusMessages(result.err).empty());
  EXPECT_EQ(Contents(kTransport),
            (Files{{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}}));
  EXPECT_FALSE(Drive().Exists(kGatewayIn));
}

// A folder under a job number takes that number as a job does: the pair
// goes under the next one, and the folder stays as it is.
TEST_F(Tw2fxInboundTest, AFolderUnderAJobNumberTakesThatNumber) {
  for (const char* folder : {"D_0001", "X_0002"}) {
    Drive().MakeDir(In(kGatewayIn, folder));
  }
  Receive({{"QB0001.X", kExampleExecute}, {"XB0001.D", kExampleData}});

  EXPECT_EQ(Toss(), (std::vector<std::string>{MovingIn("QB0001.X", "X_0003"),
                                              MovingIn("XB0001.D", "D_0003")}));
  EXPECT_TRUE(Drive().List(kTransport).empty());
  EXPECT_EQ(Drive().List(kGatewayIn),
            (std::vector<std::string>{"D_0001", "D_0003", "X_0002", "X_0003"}));
  EXPECT_TRUE(Drive().List(In(kGatewayIn, "D_0001")).empty());
}

// A folder that cannot take another name (ENOSPC from the rename) fails
// the pair's first or second move: a line says so after its "Moving" line,
// the pair goes back whole, and the run ends with 74.
TEST_F(Tw2fxInboundTest, AMoveThatFailsIsSaidAndThePairStays) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string failed =
      " failed: Disk write error (error 101); it stays";
  const std::vector<std::string> lines[] = {
      {MovingIn("QB0001.X", "X_0001"),
       "Moving " + std::string(kTransportDos) + "QB0001.X" + failed},
      {MovingIn("QB0001.X", "X_0001"), MovingIn("XB0001.D", "D_0001"),
       "Moving " + std::string(kTransportDos) + "XB0001.D" + failed,
       "Moving " + std::string(kGatewayInDos) + "X_0001 back as " +
           kTransportDos + "QB0001.X"}};
  for (int when = 1; when <= 2; ++when) {
    SCOPED_TRACE(when);
    const Files job = {{"QB0001.X", kExampleExecute},
                       {"XB0001.D", kExampleData}};
    Receive(job);
    ProgramRun program = run_.Prepare("tw2fx", {"TOSS"});
    program.wrapper = Strace({"-e", "inject=" + MoveCall() + ":error=ENOSPC:when=" +
                                        std::to_string(when)});
    const ConverterResult result = run_.Run(program);
    EXPECT_EQ(result.exit_code, 74) << result.err;
    EXPECT_EQ(StatusMessages(result.err), lines[when - 1]);
    EXPECT_EQ(Contents(kTransport), job);
    EXPECT_TRUE(Drive().List(kGatewayIn).empty());
  }
}

}  // namespace
