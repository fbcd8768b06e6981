// twcfg check, run as a program on a setup in a temporary drive C:.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Problems(const std::string& report) {
  std::vector<std::string> problems;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    if (line.starts_with("problem: ")) problems.push_back(line.substr(9));
    start = end + 1;
  }
  return problems;
}

// The DOS form of a host path on no mapped drive but Z:, the host root.
std::string DosOfHost(const std::string& host) {
  std::string dos = "Z:" + fs::canonical(host).string();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TwcfgCheckTest : public ::testing::Test {
 protected:
  TwcfgCheckTest() {
    fields_.transport_spool_dir = "C:\\FX\\SPOOL\\";
    for (const char* dir : {"GATE/SPOOL/GWNODE", "GATE/SPOOL/NEIGHBR",
                            "FX/SPOOL/NEIGHBR", "UUPC/SPOOL/neighbr/X"}) {
      run_.Drive().MakeDir(dir);
    }
  }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }

  ProgramResult Check(const std::string& program,
                      const std::vector<std::string>& env = {},
                      const std::vector<std::string>& extra = {}) {
    run_.WriteConfig(fields_);
    ProgramRun twcfg;
    twcfg.program = BinPath("twcfg");
    twcfg.args = {"check", run_.Drive().Host("GATE/TW.CFG"), "--for", program};
    twcfg.args.insert(twcfg.args.end(), extra.begin(), extra.end());
    // No COMSPEC from the test's own environment unless a case sets one.
    twcfg.env = env;
    twcfg.env.push_back("TWDRIVE_C=" + run_.Drive().Root());
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) {
          return e.starts_with("COMSPEC=");
        })) {
      twcfg.env.push_back("COMSPEC=");
    }
    twcfg.cwd = run_.Drive().Host("GATE");
    return RunProgram(twcfg);
  }

  ProgramResult CheckUupc(const std::vector<std::string>& env = {}) {
    fields_.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
    return Check("tw2uupc", env);
  }

  ConverterRun run_;
  ConfigFields fields_;
  std::string mounted_;
};

TEST_F(TwcfgCheckTest, ASoundSetupShowsItsFoldersInBothForms) {
  const ProgramResult fx = Check("tw2fx");
  EXPECT_EQ(fx.exit_code, 0) << fx.out << fx.err;
  EXPECT_EQ(fx.err, "");
  const std::string root = run_.Drive().Root();
  for (const std::string& line : std::vector<std::string>{
           "transport-spool: C:\\FX\\SPOOL\\\n", "remote: neighbr\n",
           "  gateway inbound: C:\\GATE\\SPOOL\\NEIGHBR\\ = " + root +
               "/GATE/SPOOL/NEIGHBR (exists)\n",
           "  gateway outbound: C:\\GATE\\SPOOL\\GWNODE\\ = " + root +
               "/GATE/SPOOL/GWNODE (exists)\n",
           "  transport system: C:\\FX\\SPOOL\\NEIGHBR\\ = " + root +
               "/FX/SPOOL/NEIGHBR (exists)\n",
           "  transport inbound: C:\\FX\\SPOOL\\NEIGHBR\\X\\ = " + root +
               "/FX/SPOOL/NEIGHBR/X (not used by tw2fx)\n",
           std::string("One drive and host file system for all: yes\n"),
           std::string("No problem found for tw2fx and FXUUCICO.\n")}) {
    EXPECT_TRUE(Contains(fx.out, line)) << line << "\n" << fx.out;
  }

  // The helper chain in the build folder, beside twcfg; host folders are
  // found whatever their case.
  const ProgramResult uupc = CheckUupc();
  EXPECT_EQ(uupc.exit_code, 0) << uupc.out;
  for (const std::string& line : std::vector<std::string>{
           "  transport inbound: C:\\UUPC\\SPOOL\\NEIGHBR\\X\\ = " + root +
               "/UUPC/SPOOL/neighbr/X (exists)\n",
           "UUPC_SYS.EXE: " + DosOfHost(BinPath("UUPC_SYS.EXE")) + " = " +
               fs::canonical(BinPath("UUPC_SYS.EXE")).string() + " (found)\n",
           std::string("not set, so the stand-in"),
           std::string("No problem found for tw2uupc and UUPC.\n")}) {
    EXPECT_TRUE(Contains(uupc.out, line)) << line << "\n" << uupc.out;
  }
}

TEST_F(TwcfgCheckTest, FlagsAMissingFolderThatJobsComeFrom) {
  const struct {
    const char* program;
    const char* removed;
    const char* dos;
  } cases[] = {
      {"tw2fx", "GATE/SPOOL/GWNODE", "C:\\GATE\\SPOOL\\GWNODE\\"},
      {"tw2fx", "FX/SPOOL/NEIGHBR", "C:\\FX\\SPOOL\\NEIGHBR\\"},
      {"tw2uupc", "UUPC/SPOOL/neighbr/X", "C:\\UUPC\\SPOOL\\NEIGHBR\\X\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    fs::remove_all(run_.Drive().Host(c.removed));
    fields_.transport_spool_dir = std::string(c.program) == "tw2fx"
                                      ? "C:\\FX\\SPOOL\\"
                                      : "C:\\UUPC\\SPOOL\\";
    const ProgramResult result = Check(c.program);
    EXPECT_EQ(result.exit_code, 1) << result.out;
    const std::vector<std::string> problems = Problems(result.out);
    ASSERT_EQ(problems.size(), 1u) << result.out;
    EXPECT_TRUE(Contains(problems[0], c.dos)) << problems[0];
    EXPECT_TRUE(Contains(problems[0], run_.Drive().Host(c.removed)));
    EXPECT_TRUE(Contains(problems[0], "does not exist")) << problems[0];
    EXPECT_TRUE(Contains(result.out, "1 problem would keep jobs from moving."));
    run_.Drive().MakeDir(c.removed);
  }
  // The gateway's inbound folder is made by the first job moved into it.
  fields_.transport_spool_dir = "C:\\FX\\SPOOL\\";
  fs::remove_all(run_.Drive().Host("GATE/SPOOL/NEIGHBR"));
  const ProgramResult result = Check("tw2fx");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(Contains(result.out, "(missing: made by the first job)"));
}

// Either spool on a file system of its own, a small tmpfs.
TEST_F(TwcfgCheckTest, FlagsAGatewaySpoolOnAnotherFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount a tmpfs";
  const struct {
    const char* mounted;
    const char* remade;
  } cases[] = {{"GATE/SPOOL", "GATE/SPOOL/GWNODE"}, {"FX", "FX/SPOOL/NEIGHBR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mounted);
    const std::string at = run_.Drive().Host(c.mounted);
    fs::remove_all(at);
    run_.Drive().MakeDir(c.mounted);
    ASSERT_EQ(mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k"), 0);
    mounted_ = at;
    run_.Drive().MakeDir(c.remade);
    const ProgramResult result = Check("tw2fx");
    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_TRUE(
        Contains(result.out, "One drive and host file system for all: no"));
    const std::vector<std::string> problems = Problems(result.out);
    ASSERT_EQ(problems.size(), 1u) << result.out;
    const std::string root = run_.Drive().Root();
    EXPECT_EQ(problems[0],
              "C:\\FX\\SPOOL\\NEIGHBR\\ (" + root +
                  "/FX/SPOOL/NEIGHBR) lies on another host file system than "
                  "C:\\GATE\\SPOOL\\GWNODE\\ (" +
                  root +
                  "/GATE/SPOOL/GWNODE), and jobs move only by renaming: put "
                  "the gateway's and the transport's spools on one file "
                  "system");
    ASSERT_EQ(umount2(at.c_str(), MNT_DETACH), 0);
    mounted_.clear();
    run_.Drive().MakeDir(c.remade);
  }
}

TEST_F(TwcfgCheckTest, FlagsSpoolsOnTwoDrives) {
  TempDrive other('D');
  other.MakeDir("FX/SPOOL/NEIGHBR");
  fields_.transport_spool_dir = "D:\\FX\\SPOOL\\";
  const ProgramResult result = Check("tw2fx", {"TWDRIVE_D=" + other.Root()});
  EXPECT_EQ(result.exit_code, 1) << result.out;
  const std::vector<std::string> problems = Problems(result.out);
  ASSERT_EQ(problems.size(), 1u) << result.out;
  EXPECT_TRUE(Contains(problems[0],
                       "D:\\FX\\SPOOL\\NEIGHBR\\ and "
                       "C:\\GATE\\SPOOL\\GWNODE\\ lie on "
                       "different drives"))
      << problems[0];
}

// Each faulty field gives one problem line that says what to change.
TEST_F(TwcfgCheckTest, FlagsFieldsTheRunsCannotUse) {
  const struct {
    const char* name;
    void (*spoil)(ConfigFields&);
    const char* says;
  } cases[] = {
      {"empty transport spool",
       [](ConfigFields& f) { f.transport_spool_dir = ""; },
       "transport-spool is empty: twcfg set "},
      {"gateway spool without backslash",
       [](ConfigFields& f) { f.gateway_spool_dir = "C:\\GATE\\SPOOL"; },
       "--gateway-spool 'C:\\GATE\\SPOOL\\'"},
      {"unmapped drive",
       [](ConfigFields& f) { f.transport_spool_dir = "Q:\\FX\\SPOOL\\"; },
       "drive Q: is not mapped: set TWDRIVE_Q"},
      {"empty local name", [](ConfigFields& f) { f.local_system_name = ""; },
       "local is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fields_ = ConfigFields{};
    c.spoil(fields_);
    const ProgramResult result = Check("tw2fx");
    EXPECT_EQ(result.exit_code, 1) << result.out;
    const std::vector<std::string> problems = Problems(result.out);
    ASSERT_FALSE(problems.empty()) << result.out;
    EXPECT_TRUE(Contains(problems[0], c.says)) << result.out;
  }
}

TEST_F(TwcfgCheckTest, FlagsABrokenHelperChain) {
  run_.Drive().MakeDir("BIN");
  const std::string empty_bin = run_.Drive().Host("BIN");
  fields_.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  const ProgramResult no_helper =
      Check("tw2uupc", {}, {"--programs", empty_bin});
  EXPECT_EQ(no_helper.exit_code, 1);
  const std::vector<std::string> problems = Problems(no_helper.out);
  ASSERT_EQ(problems.size(), 2u) << no_helper.out;
  EXPECT_TRUE(Contains(problems[0],
                       "UUPC_SYS.EXE is not in C:\\BIN\\ (" + empty_bin + ")"))
      << problems[0];
  EXPECT_TRUE(Contains(problems[1],
                       "COMSPEC C:\\BIN\\COMMAND.COM names no "
                       "file"))
      << problems[1];

  const ProgramResult no_comspec = CheckUupc({"COMSPEC=C:\\NONE.COM"});
  EXPECT_EQ(no_comspec.exit_code, 1);
  EXPECT_EQ(Problems(no_comspec.out),
            std::vector<std::string>{
                "COMSPEC C:\\NONE.COM names no file, so UUPC_SYS.EXE is "
                "never asked: set COMSPEC to the COMMAND.COM stand-in, e.g. " +
                DosOfHost(BinPath("COMMAND.COM")) + ", or unset it"})
      << no_comspec.out;
}

TEST_F(TwcfgCheckTest, FlagsSystemNamesThatLeaveNoRoomForAUucpName) {
  fields_.local_system_name = std::string(40, 'l');
  fields_.remote_system_name = std::string(40, 'r');
  run_.Drive().MakeDir("UUPC/SPOOL/RRRRRRR/X");
  run_.Drive().MakeDir("GATE/SPOOL/LLLLLLL");
  const ProgramResult result = CheckUupc();
  EXPECT_EQ(result.exit_code, 1);
  const std::vector<std::string> problems = Problems(result.out);
  ASSERT_EQ(problems.size(), 1u) << result.out;
  EXPECT_TRUE(Contains(problems[0], "the command line to UUPC_SYS.EXE leaves"))
      << problems[0];
}

TEST_F(TwcfgCheckTest, FlagsASwapDriveWithoutRoom) {
  // The swap file is a header of 32 bytes and an image of up to 64 KB.
  const ProgramResult full = CheckUupc({"TWDISKFREE=65568"});
  EXPECT_EQ(full.exit_code, 1);
  const std::vector<std::string> problems = Problems(full.out);
  ASSERT_EQ(problems.size(), 1u) << full.out;
  EXPECT_TRUE(Contains(problems[0], "drive C: has 65568 bytes free"))
      << problems[0];
  EXPECT_TRUE(Contains(full.out, "Swap file: C:\\GATE\\SWAP.$$$"));

  EXPECT_EQ(CheckUupc({"TWDISKFREE=65569"}).exit_code, 0);
  // Expanded memory with room for the image needs no disk.
  fields_.use_ems_swap = true;
  const ProgramResult ems = CheckUupc({"TWDISKFREE=0", "TWEMS_PAGES=4"});
  EXPECT_EQ(ems.exit_code, 0) << ems.out;
  EXPECT_TRUE(Contains(ems.out, "4 free pages, so the image goes there"));
  EXPECT_EQ(CheckUupc({"TWDISKFREE=0", "TWEMS_PAGES=3"}).exit_code, 1);

  // A swap folder of its own: its drive counts.
  fields_.use_ems_swap = false;
  fields_.swap_dir = "C:\\SWAP\\";
  run_.Drive().MakeDir("SWAP");
  const ProgramResult own = CheckUupc();
  EXPECT_EQ(own.exit_code, 0) << own.out;
  EXPECT_TRUE(Contains(own.out, "Swap file: C:\\SWAP\\SWAP.$$$ = " +
                                    run_.Drive().Host("SWAP/SWAP.$$$")));
}

TEST_F(TwcfgCheckTest, RefusesABadCommandLine) {
  run_.WriteConfig(fields_);
  const std::string file = run_.Drive().Host("GATE/TW.CFG");
  const std::vector<std::vector<std::string>> cases = {
      {"check"},
      {"check", file},
      {"check", file, "--for", "tw2xx"},
      {"check", file, "--for"},
      {"check", file, "--for", "tw2fx", "--verbose"},
  };
  for (const auto& args : cases) {
    ProgramRun twcfg;
    twcfg.program = BinPath("twcfg");
    twcfg.args = args;
    const ProgramResult result = RunProgram(twcfg);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_TRUE(result.err.starts_with("twcfg: ")) << result.err;
    EXPECT_EQ(result.out, "");
  }
  run_.Drive().WriteFile("GATE/TW.CFG", "short");
  ProgramRun wrong_size;
  wrong_size.program = BinPath("twcfg");
  wrong_size.args = {"check", file, "--for", "tw2fx"};
  const ProgramResult result = RunProgram(wrong_size);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.err, "has 5 bytes")) << result.err;
}

}  // namespace
