// tw2uupc's inbound pass, run as the built program on a spool tree, with
// UUPC_SYS.EXE telling where each data file lies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"
#include "tests/uupc_install.h"

namespace {

// One host folder serves C:\UUPC\SPOOL\HUBSYS\ and C:\UUPC\SPOOL\hubsys\.
constexpr char kReceived[] = "UUPC/SPOOL/hubsys/X";
constexpr char kData[] = "UUPC/SPOOL/hubsys/D";
constexpr char kGatewayIn[] = "GATE/SPOOL/HUBSYS";
constexpr char kReceivedDos[] = "C:\\UUPC\\SPOOL\\HUBSYS\\X\\";
constexpr char kDataDos[] = "C:\\UUPC\\SPOOL\\hubsys\\D\\";
constexpr char kGatewayInDos[] = "C:\\GATE\\SPOOL\\HUBSYS\\";

// Where UUPC_SYS.EXE places D.hubsysB0017 and D.hubsysB0019.
constexpr char kB0017[] = "3y-f!c7";
constexpr char kB0019[] = "3y-f!c9";

const std::string kExampleExecute =
    "U uucp hubsys\r\nF D.hubsysB0017\r\nC rmail someone\r\n";
const std::string kExampleData =
    "From: carol@hubsys\nTo: someone@gwnode\n\nHello.\n";

ConfigFields UupcConfig() {
  ConfigFields fields;
  fields.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  fields.remote_system_name = "hubsys";
  return fields;
}

// The line of a job whose execute file names no data file that is there.
const std::string kNoData =
    std::string(kReceivedDos) + "E1.X waits: it names no data file that UUPC "
                                "keeps";

std::string MovingData(const std::string& data_name,
                       const std::string& gateway_name) {
  return Moving(kDataDos + data_name, kGatewayInDos + gateway_name);
}

std::string MovingExecute(const std::string& lower_name,
                          const std::string& gateway_name) {
  return Moving(kReceivedDos + lower_name, kGatewayInDos + gateway_name);
}

class Tw2uupcInboundTest : public ::testing::Test {
 protected:
  Tw2uupcInboundTest() { run_.WriteConfig(UupcConfig()); }

  TempDrive& Drive() { return run_.Drive(); }
  void Receive(const Files& execute_files, const Files& data_files) {
    for (const auto& [name, content] : execute_files) {
      Drive().WriteFile(In(kReceived, name), content);
    }
    for (const auto& [name, content] : data_files) {
      Drive().WriteFile(In(kData, name), content);
    }
  }
  Files Received() { return Contents(Drive(), kReceived); }
  Files DataFiles() { return Contents(Drive(), kData); }
  Files Gateway() { return Contents(Drive(), kGatewayIn); }
  // Runs the inbound pass alone of the installed tw2uupc; every run here
  // ends in order and leaves no answer file.
  std::vector<std::string> Toss() {
    return install_.RunInOrder("TOSS", &last_);
  }

  ConverterRun run_;
  UupcInstall install_{run_};
  ConverterResult last_;
};

// The built tw2uupc with the real UUPC_SYS.EXE beside it, through the
// COMMAND.COM beside it as well.
TEST(Tw2uupcTossTest, HandsAJobToTheGatewayDataFileFirst) {
  ConverterRun run;
  run.WriteConfig(UupcConfig());
  run.Drive().WriteFile(In(kReceived, "E1.X"), kExampleExecute);
  run.Drive().WriteFile(In(kData, kB0017), kExampleData);
  ASSERT_EQ(UupcSysAnswer("D.hubsysB0017"),
            std::string("hubsys\\D\\") + kB0017);

  const ConverterResult result = run.Run("tw2uupc", {"TOSS"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string data_line =
      "Moving C:\\UUPC\\SPOOL\\hubsys\\D\\3y-f!c7 as "
      "C:\\GATE\\SPOOL\\HUBSYS\\D_0001";
  const std::string execute_line =
      "Moving C:\\UUPC\\SPOOL\\HUBSYS\\X\\e1.x as "
      "C:\\GATE\\SPOOL\\HUBSYS\\X_0001";
  EXPECT_EQ(StatusMessages(result.err),
            (std::vector<std::string>{data_line, execute_line}));
  EXPECT_EQ(Contents(run.Drive(), kGatewayIn),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
  EXPECT_TRUE(run.Drive().List(kReceived).empty());
  EXPECT_TRUE(run.Drive().List(kData).empty());
  EXPECT_EQ(run.Drive().List("GATE"),
            (std::vector<std::string>{"SPOOL", "TW.CFG"}));
  EXPECT_EQ(result.screen.Row(6), "09:05:03  " + data_line);
  EXPECT_EQ(result.screen.Row(7), "09:05:03  " + execute_line);
  EXPECT_EQ(result.screen.Row(8), "");
}

TEST_F(Tw2uupcInboundTest, TakesTheNextJobNumber) {
  Drive().WriteFile(In(kGatewayIn, "D_0006"), "earlier data");
  Drive().WriteFile(In(kGatewayIn, "X_0006"), "earlier execute");
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});

  EXPECT_EQ(Toss(),
            (std::vector<std::string>{MovingData(kB0017, "D_0007"),
                                      MovingExecute("e1.x", "X_0007")}));
  EXPECT_EQ(install_.Lookups(), std::vector<Words>{LookupOf("D.hubsysB0017")});
  EXPECT_EQ(Gateway(), (Files{{"D_0006", "earlier data"},
                              {"D_0007", kExampleData},
                              {"X_0006", "earlier execute"},
                              {"X_0007", kExampleExecute}}));
}

TEST_F(Tw2uupcInboundTest, GivesTwoJobsConsecutiveNumbers) {
  Receive({{"E1.X", "F D.hubsysB0017\r\n"}, {"E2.X", "F D.hubsysB0019\r\n"}},
          {{kB0017, "first"}, {kB0019, "second"}});

  EXPECT_EQ(Toss().size(), 4u);
  const Files arrived = Gateway();
  ASSERT_EQ(arrived.size(), 4u);
  // Whichever was listed first, each number holds one whole job.
  for (const char* number : {"0001", "0002"}) {
    SCOPED_TRACE(number);
    const std::string& execute = arrived.at(std::string("X_") + number);
    const std::string& data = arrived.at(std::string("D_") + number);
    EXPECT_EQ(data, execute == "F D.hubsysB0017\r\n" ? "first" : "second");
  }
  EXPECT_NE(arrived.at("X_0001"), arrived.at("X_0002"));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(DataFiles().empty());
}

struct LineCase {
  const char* what;
  std::string execute;
  const char* looked_up;  // nullptr: no lookup
  const char* data_file;  // the one that moves; nullptr for none
};

// Which data file an execute file names, if any. The same data files wait
// in every case.
TEST(Tw2uupcDataLineTest, TakesTheFirstLineNamingAFile) {
  const Files waiting = {{kB0017, "data 17"}, {kB0019, "data 19"}};
  const LineCase cases[] = {
      {"F line", "U uucp hubsys\r\nF D.hubsysB0017\r\n", "D.hubsysB0017",
       kB0017},
      {"I line", "U uucp hubsys\r\nI D.hubsysB0019\r\nF D.hubsysB0017\r\n",
       "D.hubsysB0019", kB0019},
      {"two matching lines", "F D.hubsysB0019\r\nF D.hubsysB0017\r\n",
       "D.hubsysB0019", kB0019},
      {"spaces around the name", "F  D.hubsysB0017   \r\n", "D.hubsysB0017",
       kB0017},
      {"LF line ends", "U uucp hubsys\nF D.hubsysB0017\nC rmail x\n",
       "D.hubsysB0017", kB0017},
      {"lower-case f and i", "f D.hubsysB0017\r\ni D.hubsysB0019\r\n", nullptr,
       nullptr},
      {"F and a tab", "F\tD.hubsysB0017\r\n", nullptr, nullptr},
      {"F and the name", "FD.hubsysB0017\r\n", nullptr, nullptr},
      {"F alone", "F\r\nC rmail x\r\n", nullptr, nullptr},
      {"F and spaces only", "F   \r\n", nullptr, nullptr},
      {"no line names a file", "U uucp hubsys\r\nC rmail x\r\n", nullptr,
       nullptr},
      // A line of more than 255 characters comes in pieces, each a line.
      {"F beginning a long line's second piece",
       "U" + std::string(254, 'x') + "F D.hubsysB0017\r\n", "D.hubsysB0017",
       kB0017},
      {"F inside a long line's second piece",
       "U" + std::string(255, 'x') + "F D.hubsysB0017\r\n", nullptr, nullptr},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterRun run;
    run.WriteConfig(UupcConfig());
    UupcInstall install(run);
    run.Drive().WriteFile(In(kReceived, "E1.X"), c.execute);
    for (const auto& [name, content] : waiting) {
      run.Drive().WriteFile(In(kData, name), content);
    }

    const ConverterResult result = install.Run({"TOSS"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<Words> lookups = install.Lookups();
    Files data = waiting;
    if (c.looked_up == nullptr) {
      EXPECT_TRUE(lookups.empty());
    } else {
      EXPECT_EQ(lookups, std::vector<Words>{LookupOf(c.looked_up)});
    }
    if (c.data_file == nullptr) {
      EXPECT_EQ(StatusMessages(result.err), std::vector<std::string>{kNoData});
      EXPECT_FALSE(run.Drive().Exists(kGatewayIn));
      EXPECT_EQ(Contents(run.Drive(), kReceived), (Files{{"E1.X", c.execute}}));
    } else {
      EXPECT_EQ(StatusMessages(result.err),
                (std::vector<std::string>{MovingData(c.data_file, "D_0001"),
                                          MovingExecute("e1.x", "X_0001")}));
      EXPECT_EQ(
          Contents(run.Drive(), kGatewayIn),
          (Files{{"D_0001", waiting.at(c.data_file)}, {"X_0001", c.execute}}));
      EXPECT_TRUE(run.Drive().List(kReceived).empty());
      data.erase(c.data_file);
    }
    EXPECT_EQ(Contents(run.Drive(), kData), data);
  }
}

// Both words go to UUPC_SYS.EXE, which places no such name.
TEST_F(Tw2uupcInboundTest, ANameOfTwoWordsIsLookedUpWhole) {
  const Files execute = {{"E1.X", "F D.hubsysB0017 extra\r\n"}};
  Receive(execute, {{kB0017, kExampleData}});

  EXPECT_EQ(Toss(), std::vector<std::string>{kNoData});
  EXPECT_EQ(install_.Lookups(),
            (std::vector<Words>{
                {"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017", "extra"}}));
  EXPECT_EQ(Received(), execute);
  EXPECT_EQ(DataFiles(), (Files{{kB0017, kExampleData}}));
}

TEST_F(Tw2uupcInboundTest, WaitsForADataFileThatHasNotArrived) {
  Receive({{"E1.X", kExampleExecute}}, {{kB0019, "another job's data"}});

  EXPECT_EQ(Toss(), std::vector<std::string>{kNoData});
  EXPECT_EQ(install_.Lookups(), std::vector<Words>{LookupOf("D.hubsysB0017")});
  EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
  EXPECT_FALSE(Drive().Exists(kGatewayIn));

  Receive({}, {{kB0017, kExampleData}});
  EXPECT_EQ(Toss(),
            (std::vector<std::string>{MovingData(kB0017, "D_0001"),
                                      MovingExecute("e1.x", "X_0001")}));
  EXPECT_EQ(DataFiles(), (Files{{kB0019, "another job's data"}}));
}

// A folder D_0001 is no job (the numbering counts plain files only), yet it
// keeps the data file from taking that name.
// A folder that cannot take another name (ENOSPC from the rename) fails
// the pair's first or second move: a line says so after its "Moving" line,
// the pair stays whole, the run ends with 74, and the next run with the way
// clear hands the job over.
TEST_F(Tw2uupcInboundTest, AMoveThatFailsIsSaidAndThePairStays) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const std::string failed = " failed: Disk write error (error 101); it stays";
  const std::vector<std::string> lines[] = {
      {MovingData(kB0017, "D_0001"),
       "Moving " + std::string(kDataDos) + kB0017 + failed},
      {MovingData(kB0017, "D_0001"), MovingExecute("e1.x", "X_0001"),
       "Moving " + std::string(kReceivedDos) + "e1.x" + failed,
       "Moving " + std::string(kGatewayInDos) + "D_0001 back as " + kDataDos +
           kB0017}};
  for (int when = 1; when <= 2; ++when) {
    SCOPED_TRACE(when);
    Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});
    ProgramRun program = install_.Prepare({"TOSS"});
    program.wrapper = Strace({"-e", "inject=" + MoveCall() + ":error=ENOSPC:when=" +
                                        std::to_string(when)});
    const ConverterResult result = run_.Run(program);
    EXPECT_EQ(result.exit_code, 74) << result.err;
    EXPECT_EQ(StatusMessages(result.err), lines[when - 1]);
    EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
    EXPECT_EQ(DataFiles(), (Files{{kB0017, kExampleData}}));
    EXPECT_TRUE(Gateway().empty());
  }
  EXPECT_EQ(Toss().size(), 2u);
  EXPECT_EQ(Gateway(),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
}

// Killed between the data file's move and the execute file's: the next run
// finishes the pair, with the execute file's line, before anything else.
TEST_F(Tw2uupcInboundTest, ThePairOfARunKilledHalfWayIsFinishedNextTime) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});
  ProgramRun program = install_.Prepare({"TOSS"});
  program.wrapper = Strace({"-e", "inject=" + MoveCall() + ":signal=KILL:when=2"});
  const ConverterResult killed = run_.Run(program);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(Gateway().count("D_0001"), 1u);
  EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));

  EXPECT_EQ(Toss(), std::vector<std::string>{MovingExecute("e1.x", "X_0001")});
  EXPECT_EQ(Gateway(),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(DataFiles().empty());
}

// An answer file left in the current directory belongs to no lookup of
// this job: the data file it names is another job's.
TEST_F(Tw2uupcInboundTest, AStaleAnswerIsNoAnswer) {
  Drive().WriteFile("GATE/TWOUT.TXT",
                    std::string("hubsys/D/") + kB0019 + "\r\n");
  Receive({{"E1.X", kExampleExecute}}, {{kB0019, "another job's data"}});
  install_.AnswerNothing();

  EXPECT_EQ(Toss(), std::vector<std::string>{kNoData});
  EXPECT_EQ(install_.Lookups(), std::vector<Words>{LookupOf("D.hubsysB0017")});
  EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
  EXPECT_EQ(DataFiles(), (Files{{kB0019, "another job's data"}}));
  EXPECT_FALSE(Drive().Exists(kGatewayIn));
}

// The execute file comes from the remote system: a name that no UUCP name
// looks like reaches no lookup.
TEST_F(Tw2uupcInboundTest, LooksUpOnlyWhatUucpNamesAreMadeOf) {
  const char* const names[] = {
      "D.hubsys/../../OUTSIDE",
      "..\\..\\OUTSIDE",
      "C:SECRET",
      "D.hubsys*",
      "D.hubsysB001?",
      "D.hubsys\"B0017",
      "D.hubsys$B0017",
      "D.hubsys~B0017",
      "D.hubsys\tB0017",
      "D.hubsys\xE9",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Files execute = {{"E1.X", std::string("F ") + name + "\r\n"}};
    Receive(execute, {});
    EXPECT_EQ(Toss(), std::vector<std::string>{kNoData});
    EXPECT_TRUE(install_.Lookups().empty());
    EXPECT_EQ(Received(), execute);
  }
  // What UUCP names hold, the spaces between words included.
  const Files execute = {{"E1.X", "F D.hub-sys_B0.17 x\r\n"}};
  Receive(execute, {});
  EXPECT_EQ(Toss(), std::vector<std::string>{kNoData});
  EXPECT_EQ(install_.Lookups(),
            (std::vector<Words>{
                {"2", "gwnode", "hubsys", "nulo", "D.hub-sys_B0.17", "x"}}));
}

// Whatever UUPC_SYS.EXE answers, nothing outside the spool is read, moved
// or matched, and the data path names one file exactly.
TEST_F(Tw2uupcInboundTest, TakesOnlyTheOneFileTheAnswerNames) {
  const Files outside = {{"OUTSIDE/SECRET", "secret"},
                         {"UUPC/SECRET", "one level up"}};
  for (const auto& [name, content] : outside) Drive().WriteFile(name, content);
  const Files data = {{kB0017, "data 17"}, {"ABCDEFGH", "data 8"}};
  Receive({{"E1.X", kExampleExecute}}, data);
  // C:\UUPC\SPOOL\hubsys\DEEP\ + folder + "\ABCDEFGH": 79 characters
  // hold only a whole name, 67 only a whole folder.
  const std::string too_long(46, 'L');
  const std::string folder_too_long(42, 'F');
  for (const std::string& folder : {too_long, folder_too_long}) {
    Drive().WriteFile("UUPC/SPOOL/hubsys/DEEP/" + folder + "/ABCDEFGH",
                      "data deep down");
  }
  const char* const answers[] = {
      "../../OUTSIDE/SECRET",
      "../SECRET",
      "C:\\OUTSIDE\\SECRET",
      "C:SECRET",
      "/OUTSIDE/SECRET",
      "\\UUPC\\SECRET",
      "hubsys/D/3y-f!c?",
      "hubsys/D/*",
      "hubsys/D/*.*",
      "hubsys/D/ABCDEFGHIJ",
      "hubsys/D/ABCDEFGH.X",
      "hubsys/?/ABCDEFGH",
      "hubsys/X/E1.X",
      "hubsys/D",
      "",
  };
  std::vector<std::string> all(std::begin(answers), std::end(answers));
  all.push_back("hubsys/DEEP/" + too_long + "/ABCDEFGH");
  all.push_back("hubsys/DEEP/" + folder_too_long + "/ABCDEFGH");
  for (const std::string& answer : all) {
    SCOPED_TRACE(answer);
    install_.Answer(answer + "\r\n");
    // Wildcards and long names are no DOS names, which a line says; the
    // other answers name no file the pair could take; the job's line
    // follows.
    const bool dos_names = answer.find_first_of("*?") == std::string::npos &&
                           answer.find("IJ") == std::string::npos &&
                           answer.find("DEEP") == std::string::npos;
    std::vector<std::string> lines;
    if (!dos_names) {
      lines.push_back(
          "UUPC_SYS.EXE's answer for D.hubsysB0017 names no DOS file; its "
          "job stays");
    }
    lines.push_back(kNoData);
    EXPECT_EQ(Toss(), lines);
    EXPECT_EQ(install_.Lookups().size(), 1u);
    EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
    EXPECT_EQ(DataFiles(), data);
    for (const std::string& folder : {too_long, folder_too_long}) {
      EXPECT_EQ(
          Drive().ReadFile("UUPC/SPOOL/hubsys/DEEP/" + folder + "/ABCDEFGH"),
          "data deep down");
    }
    EXPECT_FALSE(Drive().Exists(kGatewayIn));
    for (const auto& [name, content] : outside) {
      EXPECT_EQ(Drive().ReadFile(name), content) << name;
    }
  }
  // The same file named in another case of letters is that file.
  install_.Answer("HUBSYS/d/abcdefgh\r\n");
  EXPECT_EQ(Toss(), (std::vector<std::string>{
                        Moving("C:\\UUPC\\SPOOL\\HUBSYS\\d\\abcdefgh",
                               std::string(kGatewayInDos) + "D_0001"),
                        MovingExecute("e1.x", "X_0001")}));
  EXPECT_EQ(Gateway(),
            (Files{{"D_0001", "data 8"}, {"X_0001", kExampleExecute}}));
}

TEST_F(Tw2uupcInboundTest, LeavesAnExecuteFileItCannotHaveToItself) {
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});
  ASSERT_EQ(chmod(Drive().Host(In(kReceived, "E1.X")).c_str(), 0444), 0);

  EXPECT_EQ(Toss(), std::vector<std::string>{
                        std::string(kReceivedDos) +
                        "E1.X waits: it cannot be had alone; another program "
                        "may hold it open"});
  EXPECT_TRUE(install_.Lookups().empty());
  EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
  EXPECT_EQ(DataFiles(), (Files{{kB0017, kExampleData}}));
}

// The lookup of a job's data file runs while its execute file is held; the
// process that watches over launches is made then and must share nothing
// of it. Its letting go is held up here, so that a share it kept would be
// there when the pair moves.
TEST_F(Tw2uupcInboundTest, AHeldExecuteFileIsLetGoOfWhereTheLookupRan) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});

  ProgramRun program = install_.Prepare({"TOSS"});
  program.wrapper = Strace({"-f", "-e", "trace=close_range", "-e",
                            "inject=close_range:delay_enter=2000000"});
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(StatusMessages(result.err),
            (std::vector<std::string>{MovingData(kB0017, "D_0001"),
                                      MovingExecute("e1.x", "X_0001")}));
  EXPECT_EQ(Gateway(),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
}

TEST_F(Tw2uupcInboundTest, ScanRunsNothingOfThisPass) {
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});

  const ConverterResult result = install_.Run({"SCAN"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(StatusMessages(result.err).empty());
  EXPECT_TRUE(install_.Lookups().empty());
  EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
  EXPECT_EQ(DataFiles(), (Files{{kB0017, kExampleData}}));
}

// Without a mode word both passes run, the inbound one first; without
// UUPC_SYS.EXE beside tw2uupc neither runs, whatever the word.
TEST_F(Tw2uupcInboundTest, RunsThePassesTheModeAndTheHelperAllow) {
  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});
  Drive().WriteFile("GATE/SPOOL/GWNODE/1A001234.DAT", "outbound data");

  EXPECT_EQ(install_.Run().exit_code, 0);
  EXPECT_EQ(install_.Lookups(),
            (std::vector<Words>{LookupOf("D.hubsysB0017"),
                                LookupOf("D.gwnodeA001234")}));
  EXPECT_EQ(Gateway(),
            (Files{{"D_0001", kExampleData}, {"X_0001", kExampleExecute}}));
  EXPECT_TRUE(Drive().List("GATE/SPOOL/GWNODE").empty());

  Receive({{"E1.X", kExampleExecute}}, {{kB0017, kExampleData}});
  Drive().WriteFile("GATE/SPOOL/GWNODE/1A001234.DAT", "outbound data");
  std::filesystem::remove(Drive().Host("BIN/UUPC_SYS.EXE"));
  for (const char* word : {"", "TOSS", "SCAN"}) {
    SCOPED_TRACE(word);
    const ConverterResult result =
        install_.Run(*word == '\0' ? std::vector<std::string>{}
                                   : std::vector<std::string>{word});
    EXPECT_EQ(result.exit_code, 66);
    EXPECT_EQ(StatusMessages(result.err).size(), 1u);
    EXPECT_EQ(Received(), (Files{{"E1.X", kExampleExecute}}));
    EXPECT_EQ(Drive().List("GATE/SPOOL/GWNODE"),
              std::vector<std::string>{"1A001234.DAT"});
  }
}

}  // namespace
