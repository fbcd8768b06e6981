// tw2uupc's outbound pass, run as the built program on a spool tree, with
// UUPC_SYS.EXE telling where each file goes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"
#include "tests/uupc_install.h"

namespace {

constexpr char kGatewayOut[] = "GATE/SPOOL/GWNODE";
constexpr char kGatewayOutDos[] = "C:\\GATE\\SPOOL\\GWNODE\\";
constexpr char kSpoolDos[] = "C:\\UUPC\\SPOOL\\";

ConfigFields UupcConfig() {
  ConfigFields fields;
  fields.transport_spool_dir = kSpoolDos;
  fields.remote_system_name = "hubsys";
  return fields;
}

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The host path below the drive root of a DOS path below C:\UUPC\SPOOL\.
std::string SpoolFile(std::string_view answer) {
  std::string path = "UUPC/SPOOL/" + std::string(answer);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string MovingOut(const std::string& gateway_name,
                      const std::string& answer) {
  return Moving(kGatewayOutDos + gateway_name, kSpoolDos + answer);
}

class Tw2uupcOutboundTest : public ::testing::Test {
 protected:
  Tw2uupcOutboundTest() { run_.WriteConfig(UupcConfig()); }

  TempDrive& Drive() { return run_.Drive(); }
  void Queue(const Files& files) {
    for (const auto& [name, content] : files) {
      Drive().WriteFile(In(kGatewayOut, name), content);
    }
  }
  Files Gateway() { return Contents(Drive(), kGatewayOut); }
  // Runs the outbound pass alone of the installed tw2uupc; every run here
  // ends in order and leaves no answer file.
  std::vector<std::string> Scan() {
    return install_.RunInOrder("SCAN", &last_);
  }

  ConverterRun run_;
  UupcInstall install_{run_};
  ConverterResult last_;
};

const Files kJob = {
    {"1A001234.CMD",
     "S D.gwnodeA001234 D.gwnodeA001234 uucp - "
     "D.gwnodeA001234 0666\r\n"},
    {"1A001234.DAT", "From: sysop@gwnode\r\n\r\nHello.\r\n"},
    {"1A001234.XQT", "U uucp gwnode\r\nF D.gwnodeA001234\r\nC rmail carol\r\n"},
};

// The built tw2uupc with the real UUPC_SYS.EXE beside it, through the
// COMMAND.COM beside it as well.
TEST(Tw2uupcScanTest, MovesAJobWhereUupcSysPlacesEachFile) {
  ConverterRun run;
  run.WriteConfig(UupcConfig());
  for (const auto& [name, content] : kJob) {
    run.Drive().WriteFile(In(kGatewayOut, name), content);
  }
  const std::string command = UupcSysAnswer("C.gwnodeA001234");
  const std::string data = UupcSysAnswer("D.gwnodeA001234");
  const std::string execute = UupcSysAnswer("D.gwnodeA00123r");
  EXPECT_EQ(command, "hubsys\\C\\&v(o6l}y.o");
  ASSERT_FALSE(data.empty());
  ASSERT_FALSE(execute.empty());

  const ConverterResult result = run.Run("tw2uupc", {"SCAN"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Sorted(StatusMessages(result.err)),
            Sorted({MovingOut("1A001234.CMD", command),
                    MovingOut("1A001234.DAT", data),
                    MovingOut("1A001234.XQT", execute)}));
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(command)), kJob.at("1A001234.CMD"));
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(data)), kJob.at("1A001234.DAT"));
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(execute)), kJob.at("1A001234.XQT"));
  EXPECT_TRUE(run.Drive().List(kGatewayOut).empty());
  EXPECT_EQ(run.Drive().List("GATE"),
            (std::vector<std::string>{"SPOOL", "TW.CFG"}));
  EXPECT_EQ(result.screen.Row(5), "Tarnwick to UUPC Converter");
}

TEST_F(Tw2uupcOutboundTest, AsksOnceForEachFileOfAJob) {
  Queue(kJob);

  EXPECT_EQ(Scan().size(), 3u);
  std::vector<Words> lookups = install_.Lookups();
  std::sort(lookups.begin(), lookups.end());
  EXPECT_EQ(lookups, (std::vector<Words>{LookupOf("C.gwnodeA001234"),
                                         LookupOf("D.gwnodeA001234"),
                                         LookupOf("D.gwnodeA00123r")}));
  EXPECT_TRUE(Gateway().empty());
}

// The swap file is there, the same size each time, while UUPC_SYS.EXE runs,
// and gone afterwards; with expanded memory allowed and present there is
// none at all.
TEST_F(Tw2uupcOutboundTest, UupcSysRunsWithTheProgramSwappedOut) {
  Queue(kJob);
  EXPECT_EQ(Scan().size(), 3u);
  const std::vector<std::string> sizes = install_.SwapFiles();
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_NE(sizes[0], "none");
  EXPECT_GT(std::stoll(sizes[0]), 0);
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0]);
  EXPECT_EQ(Drive().List("GATE"),
            (std::vector<std::string>{"SPOOL", "TW.CFG"}));

  ConfigFields fields = UupcConfig();
  fields.use_ems_swap = true;
  run_.WriteConfig(fields);
  // UUPC has sent the job; the same one is queued again.
  std::filesystem::remove_all(Drive().Host("UUPC/SPOOL/hubsys"));
  Queue(kJob);
  ProgramRun program = install_.Prepare({"SCAN"});
  program.env.push_back("TWEMS_PAGES=64");
  const ConverterResult result = run_.Run(program);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(StatusMessages(result.err).size(), 3u);
  EXPECT_EQ(install_.SwapFiles(),
            (std::vector<std::string>{"none", "none", "none"}));
  EXPECT_TRUE(Gateway().empty());
}

TEST_F(Tw2uupcOutboundTest, KnowsJobFilesInAnyCase) {
  const Files files = {{"abc.dat", "data"},
                       {"12ab.DAT", "data after a 1"},
                       {"1x.cmd", "command"},
                       {"0b000042.xqt", "execute"}};
  Queue(files);

  const std::vector<std::string> names = {"D.gwnodebc", "D.gwnode2ab",
                                          "C.gwnodeX", "D.gwnodeb00004r"};
  std::vector<std::string> expected;
  const char* const sources[] = {"abc.dat", "12ab.DAT", "1x.cmd",
                                 "0b000042.xqt"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    expected.push_back(MovingOut(sources[i], UupcSysAnswer(names[i])));
  }
  EXPECT_EQ(Sorted(Scan()), Sorted(expected));
  std::vector<Words> lookups = install_.Lookups();
  std::sort(lookups.begin(), lookups.end());
  std::vector<Words> wanted;
  for (const std::string& name : names) wanted.push_back(LookupOf(name));
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(lookups, wanted);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Drive().ReadFile(SpoolFile(UupcSysAnswer(names[i]))),
              files.at(sources[i]));
  }
  EXPECT_TRUE(Gateway().empty());
}

TEST_F(Tw2uupcOutboundTest, LeavesFilesOfOtherKindsAloneUnasked) {
  const Files others = {{"1A001234.DA", "two letters"},
                        {"1A001234.XQ", "two letters"},
                        {"README.TXT", "notes"},
                        {"NOTES", "no extension"},
                        {"1A001234.CMX", "near miss"}};
  Queue(others);

  EXPECT_TRUE(Scan().empty());
  EXPECT_TRUE(install_.Lookups().empty());
  EXPECT_EQ(Gateway(), others);
  EXPECT_FALSE(Drive().Exists("UUPC"));
}

// "!" is a character UUPC cannot pack into a spool name.
TEST_F(Tw2uupcOutboundTest, WithoutAnAnswerTheFileStays) {
  const Files unplaceable = {{"1A!01234.DAT", "data"}};
  Queue(unplaceable);
  EXPECT_TRUE(Scan().empty());
  EXPECT_EQ(install_.Lookups(),
            std::vector<Words>{LookupOf("D.gwnodeA!01234")});
  EXPECT_EQ(Gateway(), unplaceable);

  Queue(kJob);
  install_.AnswerNothing();
  EXPECT_TRUE(Scan().empty());
  EXPECT_EQ(install_.Lookups().size(), 4u);
  Files all = kJob;
  all.insert(unplaceable.begin(), unplaceable.end());
  EXPECT_EQ(Gateway(), all);
  EXPECT_FALSE(Drive().Exists("UUPC"));
}

// A file UUPC has not sent yet keeps its place, whatever it is (here one
// the move could not even replace): the job waits whole, with one line,
// and goes at the first run after the place is free.
TEST_F(Tw2uupcOutboundTest, AJobWaitsWholeWhileAPlaceOfItsIsTaken) {
  const std::string data = UupcSysAnswer("D.gwnodeA001234");
  Drive().WriteFile(SpoolFile(data), "not sent yet");
  std::filesystem::permissions(Drive().Host(SpoolFile(data)),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  Queue(kJob);

  EXPECT_EQ(Scan(), std::vector<std::string>{std::string(kGatewayOutDos) +
                                             "1A001234.* waits: " + kSpoolDos +
                                             data + " is taken"});
  EXPECT_EQ(Gateway(), kJob);
  EXPECT_EQ(Drive().ReadFile(SpoolFile(data)), "not sent yet");
  EXPECT_EQ(Contents(Drive(), "UUPC/SPOOL/hubsys/D").size(), 1u);

  std::filesystem::remove(Drive().Host(SpoolFile(data)));
  EXPECT_EQ(Scan().size(), 3u);
  EXPECT_EQ(Drive().ReadFile(SpoolFile(data)), kJob.at("1A001234.DAT"));
  EXPECT_TRUE(Gateway().empty());
}

// 1A000001.XQT and 1A000003.XQT are both D.gwnodeA00000r to UUPC: within a
// run the second job waits for the first, whole, and goes once UUPC has
// sent the first.
TEST_F(Tw2uupcOutboundTest, CollidingJobsGoOneAfterAnother) {
  const Files first = {{"1A000001.CMD", "command 1"},
                       {"1A000001.DAT", "data 1"},
                       {"1A000001.XQT", "execute 1"}};
  const Files second = {{"1A000003.CMD", "command 3"},
                        {"1A000003.DAT", "data 3"},
                        {"1A000003.XQT", "execute 3"}};
  Queue(first);
  Queue(second);
  const std::string execute = UupcSysAnswer("D.gwnodeA00000r");
  ASSERT_FALSE(execute.empty());

  const std::vector<std::string> lines = Scan();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], std::string(kGatewayOutDos) + "1A000003.* waits: " +
                          kSpoolDos + execute + " is taken");
  EXPECT_EQ(Gateway(), second);
  EXPECT_EQ(Drive().ReadFile(SpoolFile(execute)), "execute 1");
  for (const char* name : {"C.gwnodeA000001", "D.gwnodeA000001"}) {
    EXPECT_EQ(Drive().ReadFile(SpoolFile(UupcSysAnswer(name))),
              std::string(name[0] == 'C' ? "command" : "data") + " 1");
  }

  // UUPC sends the first job.
  std::filesystem::remove_all(Drive().Host("UUPC/SPOOL/hubsys"));
  EXPECT_EQ(Scan().size(), 3u);
  EXPECT_TRUE(Gateway().empty());
  EXPECT_EQ(Drive().ReadFile(SpoolFile(execute)), "execute 3");
  EXPECT_EQ(Drive().ReadFile(SpoolFile(UupcSysAnswer("C.gwnodeA000003"))),
            "command 3");
}

// An answer naming no file would leave the job in a folder under its
// gateway name, where UUPC never looks.
TEST_F(Tw2uupcOutboundTest, AnAnswerNamingNoFileIsNone) {
  Queue(kJob);
  for (const char* answer : {"\r\n", "", "hubsys/D/\r\n", "hubsys\\\r\n"}) {
    SCOPED_TRACE(answer);
    install_.Answer(answer);
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(install_.Lookups().size(), 3u);
    EXPECT_EQ(Gateway(), kJob);
    EXPECT_TRUE(Contents(Drive(), "UUPC/SPOOL").empty());
  }
}

TEST_F(Tw2uupcOutboundTest, AnAnswerLeadingOutOfTheSpoolIsNone) {
  Queue(kJob);
  Drive().MakeDir("UUPC/SPOOL");
  for (const char* answer :
       {"../../OUTSIDE/X\r\n", "hubsys/../../OUTSIDE\r\n", "C:\\OUTSIDE\\X\r\n",
        "C:X\r\n", "\\OUTSIDE\\X\r\n", "/OUTSIDE/X\r\n"}) {
    SCOPED_TRACE(answer);
    install_.Answer(answer);
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(Gateway(), kJob);
    EXPECT_EQ(Drive().List(""),
              (std::vector<std::string>{"BIN", "GATE", "TEST", "UUPC"}));
    EXPECT_EQ(Drive().List("UUPC"), std::vector<std::string>{"SPOOL"});
    EXPECT_EQ(Drive().List("GATE"),
              (std::vector<std::string>{"SPOOL", "TW.CFG"}));
    EXPECT_TRUE(Drive().List("UUPC/SPOOL").empty());
    EXPECT_EQ(install_.Lookups().size(), 3u);
  }
}

// A command tail longer than DOS hands on would reach UUPC_SYS.EXE cut,
// and it would answer for a shorter name: no lookup is made at all. The
// local system name goes into the tail whole.
TEST(Tw2uupcLongTailTest, ANameThatWouldBeCutIsNotLookedUp) {
  // "/C C:\BIN\UUPC_SYS.EXE 2 " + local + " hubsys nulo D.gwnodexA001234"
  // is 54 characters and the local name.
  for (const std::size_t local_size : {72u, 73u}) {
    SCOPED_TRACE(local_size);
    ConverterRun run;
    ConfigFields fields = UupcConfig();
    fields.local_system_name = "gwnode" + std::string(local_size - 6, 'x');
    run.WriteConfig(fields);
    UupcInstall install(run);
    const Files job = {{"1A001234.DAT", "data"}};
    run.Drive().WriteFile("GATE/SPOOL/GWNODEX/1A001234.DAT", "data");

    const ConverterResult result = install.Run({"SCAN"});
    EXPECT_EQ(result.exit_code, 0);
    if (local_size == 72) {
      EXPECT_EQ(StatusMessages(result.err).size(), 1u);
      EXPECT_EQ(install.Lookups(),
                (std::vector<Words>{{"2", fields.local_system_name, "hubsys",
                                     "nulo", "D.gwnodexA001234"}}));
      EXPECT_TRUE(run.Drive().List("GATE/SPOOL/GWNODEX").empty());
    } else {
      EXPECT_TRUE(StatusMessages(result.err).empty());
      EXPECT_TRUE(install.Lookups().empty());
      EXPECT_EQ(Contents(run.Drive(), "GATE/SPOOL/GWNODEX"), job);
      EXPECT_FALSE(run.Drive().Exists("UUPC"));
    }
  }
}

// strace fails the program's first use of a system call on TWOUT.TXT, which
// it only reads (so a failed close is a read error too): the run ends with
// that error, the job stays, and the swap file is gone.
TEST(Tw2uupcAnswerFileTest, AFailureWithTheAnswerFileEndsTheRun) {
  const std::string strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) GTEST_SKIP() << "no " << strace;
  const struct {
    const char* calls;
    int code;
  } cases[] = {{"read", 100}, {"close", 100}, {"unlink,unlinkat", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    ConverterRun run;
    run.WriteConfig(UupcConfig());
    run.Drive().WriteFile(In(kGatewayOut, "1A001234.DAT"), "data");
    ProgramRun program = run.Prepare("tw2uupc", {"SCAN"});
    program.args = TraceFile(run.Drive().Host("GATE/TWOUT.TXT"));
    program.args.insert(program.args.begin(), {"-o", "/dev/null"});
    program.args.insert(program.args.end(),
                        {"-e", std::string("inject=") + c.calls + ":error=EIO",
                         program.program, "SCAN"});
    program.program = strace;
    // A sanitized build's leak check cannot run under ptrace.
    program.env.push_back("ASAN_OPTIONS=detect_leaks=0");

    const ConverterResult result = run.Run(program);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  "I/O error " + std::to_string(c.code) + " (" +
                  std::string(dos::ErrorMeaning(c.code)) + "): TWOUT.TXT"});
    EXPECT_EQ(Contents(run.Drive(), kGatewayOut),
              (Files{{"1A001234.DAT", "data"}}));
    EXPECT_FALSE(run.Drive().Exists("GATE/SWAP.$$$"));
  }
}

// When the end of a lookup's child cannot be learned, that child (or what
// it started) may still write an answer, which a later lookup would take
// for its own: the run starts no more children, moves nothing and says so
// in one line, and the next run places every file where UUPC_SYS.EXE says.
TEST(Tw2uupcChildTest, AChildWhoseEndIsUnknownAnswersNothing) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  ConverterRun run;
  run.WriteConfig(UupcConfig());
  for (const auto& [name, content] : kJob) {
    run.Drive().WriteFile(In(kGatewayOut, name), content);
  }
  ProgramRun program = run.Prepare("tw2uupc", {"SCAN"});
  program.wrapper = Strace({"-e", "inject=wait4:error=EIO:when=1+"});
  const ConverterResult faulty = run.Run(program);
  EXPECT_EQ(faulty.exit_code, 69) << faulty.err;
  const std::vector<std::string> lines = StatusMessages(faulty.err);
  ASSERT_EQ(lines.size(), 1u) << faulty.err;
  EXPECT_TRUE(lines[0].ends_with(
      " did not end normally: its job stays, and no further lookup is made"))
      << lines[0];
  EXPECT_EQ(Contents(run.Drive(), kGatewayOut), kJob);
  EXPECT_FALSE(run.Drive().Exists("UUPC"));

  const ConverterResult clean = run.Run("tw2uupc", {"SCAN"});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_TRUE(run.Drive().List(kGatewayOut).empty());
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(UupcSysAnswer("C.gwnodeA001234"))),
            kJob.at("1A001234.CMD"));
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(UupcSysAnswer("D.gwnodeA001234"))),
            kJob.at("1A001234.DAT"));
  EXPECT_EQ(run.Drive().ReadFile(SpoolFile(UupcSysAnswer("D.gwnodeA00123r"))),
            kJob.at("1A001234.XQT"));
}

TEST_F(Tw2uupcOutboundTest, TossRunsNothingOfThisPass) {
  Queue(kJob);
  const ConverterResult result = install_.Run({"TOSS"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(StatusMessages(result.err).empty());
  EXPECT_TRUE(install_.Lookups().empty());
  EXPECT_EQ(Gateway(), kJob);
}

}  // namespace

namespace {

// A local system name that is no UUCP name would split the helper's
// command line or break it: the run asks nothing, says why once, and ends
// as one with a configuration error.
TEST(Tw2uupcSystemNameTest, ANameThatIsNoUucpNameAsksNothing) {
  for (const char* local : {"gw node", "gw;node"}) {
    SCOPED_TRACE(local);
    ConverterRun run;
    ConfigFields fields = UupcConfig();
    fields.local_system_name = local;
    run.WriteConfig(fields);
    UupcInstall install(run);
    // The folder's name keeps only what a file name can hold.
    const std::string folder = kGatewayOut;
    const Files job = {{"1A001234.CMD", "command"}, {"1A001234.DAT", "data"}};
    for (const auto& [name, content] : job) {
      run.Drive().WriteFile(In(folder, name), content);
    }

    const ConverterResult result = install.Run({"SCAN"});
    EXPECT_EQ(result.exit_code, 78) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  std::string("No lookup is made: the local system name \"") +
                  local + "\" in C:\\GATE\\TW.CFG is no UUCP name"});
    EXPECT_TRUE(install.Lookups().empty());
    EXPECT_EQ(Contents(run.Drive(), folder), job);
  }
}

// Without room for its image no lookup can be made: the first that finds
// none says which swap file and why, no further one is tried, the jobs
// stay, and the run ends with 73.
TEST(Tw2uupcSwapFileTest, WithoutASwapFileNoLookupIsMade) {
  const struct {
    const char* what;
    const char* free_space;  // TWDISKFREE, or empty
    const char* why;
  } cases[] = {
      {"too little free space", "1000", "Disk write error, error 101"},
      {"a folder under its name", "", "Access denied, error 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterRun run;
    run.WriteConfig(UupcConfig());
    UupcInstall install(run);
    for (const auto& [name, content] : kJob) {
      run.Drive().WriteFile(In(kGatewayOut, name), content);
    }
    if (*c.free_space == '\0') run.Drive().MakeDir("GATE/SWAP.$$$");
    ProgramRun program = install.Prepare({"SCAN"});
    if (*c.free_space != '\0') {
      program.env.push_back(std::string("TWDISKFREE=") + c.free_space);
    }

    const ConverterResult result = run.Run(program);
    EXPECT_EQ(result.exit_code, 73) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              std::vector<std::string>{
                  std::string("No lookup is made: the swap file "
                              "C:\\GATE\\SWAP.$$$ cannot be made (") +
                  c.why + ")"});
    EXPECT_TRUE(install.Lookups().empty());
    EXPECT_EQ(Contents(run.Drive(), kGatewayOut), kJob);
  }
}

// A command interpreter that does not start makes no lookup possible: the
// first lookup says which one and why, no further one is tried, the jobs
// stay, and the run ends with 66.
TEST(Tw2uupcInterpreterTest, WithoutAnInterpreterNoLookupIsMade) {
  ConverterRun run;
  run.WriteConfig(UupcConfig());
  UupcInstall install(run);
  for (const auto& [name, content] : kJob) {
    run.Drive().WriteFile(In(kGatewayOut, name), content);
  }
  ProgramRun program = install.Prepare({"SCAN"});
  program.env.push_back("COMSPEC=C:\\NOWHERE\\COMMAND.COM");

  const ConverterResult result = run.Run(program);
  EXPECT_EQ(result.exit_code, 66) << result.err;
  EXPECT_EQ(StatusMessages(result.err),
            std::vector<std::string>{
                "No lookup is made: the command interpreter "
                "C:\\NOWHERE\\COMMAND.COM cannot be started (Path not "
                "found, error 3)"});
  EXPECT_TRUE(install.Lookups().empty());
  EXPECT_EQ(Contents(run.Drive(), kGatewayOut), kJob);
}

}  // namespace

namespace {

// An answer that no DOS file name can be: each file's lookup says so in a
// line, and the job stays whole, announced by no "Moving" line.
TEST_F(Tw2uupcOutboundTest, AnAnswerThatIsNoDosNameMovesNothing) {
  Queue(kJob);
  const std::string answers[] = {
      std::string("\x01\x02\xfe\xff", 4),
      std::string("hubsys/D/ab\0cd", 14),
      "\n",
      "hubsys/D/*",
      "hubsys/D/?",
      "hubsys/D/\x84x",
      "hubsys/D/averyverylongname.text",
      "averyverylongfolder/D/x",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    install_.Answer(answer + "\r\n");
    std::vector<std::string> lines;
    for (const char* name :
         {"D.gwnodeA001234", "D.gwnodeA00123r", "C.gwnodeA001234"}) {
      lines.push_back(std::string("UUPC_SYS.EXE's answer for ") + name +
                      " names no DOS file; its job stays");
    }
    EXPECT_EQ(Scan(), lines);
    EXPECT_EQ(install_.Lookups().size(), 3u);
    EXPECT_EQ(Gateway(), kJob);
    EXPECT_FALSE(Drive().Exists("UUPC"));
  }
}

// UUPC's spool on another host file system than the gateway's folders, or
// on a mount of its own that binds a folder of theirs (as a sandbox's
// writable paths do): moves are renames, so no job of either pass moves,
// each pass says so once and why, and the run ends with 71.
TEST(Tw2uupcOtherFileSystemTest, NoJobMovesAndTheRunSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount";
  for (const bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "a bind mount" : "a tmpfs");
    if (bind && kPortablePosix) GTEST_SKIP() << kNoMountNumbers;
    ConverterRun run;
    run.WriteConfig(UupcConfig());
    UupcInstall install(run);
    run.Drive().MakeDir("UUPC/SPOOL");
    const std::string mounted = run.Drive().Host("UUPC/SPOOL");
    if ((bind ? mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND,
                      nullptr)
              : mount("tw2uupc-test", mounted.c_str(), "tmpfs", 0,
                      "size=256k")) != 0) {
      GTEST_SKIP() << "no mounts here";
    }
    run.Drive().WriteFile("UUPC/SPOOL/hubsys/X/E1.X",
                          "U uucp hubsys\r\nF D.hubsysB0017\r\n");
    run.Drive().WriteFile(SpoolFile(UupcSysAnswer("D.hubsysB0017")),
                          "received");
    for (const auto& [name, content] : kJob) {
      run.Drive().WriteFile(In(kGatewayOut, name), content);
    }

    const ConverterResult result = install.Run();
    const Files received = ReadFolder(mounted + "/hubsys/X");
    umount2(mounted.c_str(), MNT_DETACH);
    const std::string why =
        bind ? " is on another mount of the same file system, which no "
               "rename crosses; a sandbox's ReadWritePaths must name one "
               "folder that holds both"
             : " is on another drive or file system";
    EXPECT_EQ(result.exit_code, 71) << result.err;
    EXPECT_EQ(StatusMessages(result.err),
              (std::vector<std::string>{
                  "Jobs stay in C:\\UUPC\\SPOOL\\hubsys\\D\\: "
                  "C:\\GATE\\SPOOL\\HUBSYS\\" + why,
                  std::string("Jobs stay in ") + kGatewayOutDos + ": " +
                      kSpoolDos + why}));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(Contents(run.Drive(), kGatewayOut), kJob);
  }
}

}  // namespace
