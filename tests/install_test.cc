// The installed programs: the tree `make install` leaves, the Debian
// package `make package` builds, and the programs run from either on a copy
// of the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPackage[] = "tw2fx-tw2uupc";
constexpr char kProgramDir[] = "usr/lib/tw2fx-tw2uupc";

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ProgramResult RunTool(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {},
                      const std::string& cwd = "") {
  ProgramRun run;
  run.program = program;
  run.args = args;
  run.env = env;
  run.cwd = cwd;
  return RunProgram(run);
}

bool Have(const std::string& program) { return fs::exists(program); }

// A run on a copy of the sample in drive C:, with the programs installed in
// the folder ROOT of that drive.
class InstalledTest : public ::testing::Test {
 protected:
  InstalledTest() {
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run_.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  fs::path Root() { return run_.Drive().Host("ROOT"); }

  // Installs through the build's own install rules, as `make install
  // DESTDIR=... PREFIX=/usr` does. The component keeps the test from
  // overwriting the install_manifest.txt of a real installation.
  void Install() {
    const ProgramResult installed =
        RunTool(TW_CMAKE_COMMAND,
                {"--install", TW_BUILD_DIR, "--prefix", "/usr", "--component",
                 kPackage},
                {"DESTDIR=" + Root().string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  }

  // The installed tw2fx (through its link in bin) hands every job of the
  // sample's FXUUCICO set-up over; its --version answers.
  void ExpectTw2fxWorks() {
    const ProgramResult version =
        RunTool((Root() / "usr/bin/tw2fx").string(), {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("tw2fx ") + TW_VERSION + "\n");

    ProgramRun fx = run_.Prepare("tw2fx");
    fx.program = (Root() / "usr/bin/tw2fx").string();
    const ConverterResult result = run_.Run(fx);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(StatusMessages(result.err).size(), 10u) << result.err;
    EXPECT_TRUE(run_.Drive().List("GATE/SPOOL/GWNODE").empty());
    EXPECT_EQ(
        run_.Drive().List("GATE/SPOOL/NEIGHBR"),
        (std::vector<std::string>{"D_0001", "D_0002", "X_0001", "X_0002"}));
  }

  // The installed tw2uupc (through its link in bin) hands every job of the
  // sample's UUPC set-up over, asking the UUPC_SYS.EXE beside its real file
  // through the COMMAND.COM there: no COMSPEC is set.
  void ExpectTw2uupcWorks() {
    // The installed twcfg finds the helper chain beside its own real file.
    ProgramRun check = run_.Prepare("twcfg", {}, "UUGATE");
    check.program = (Root() / "usr/bin/twcfg").string();
    check.args = {"check", "TW.CFG", "--for", "tw2uupc"};
    const ProgramResult checked = RunProgram(check);
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    EXPECT_NE(checked.out.find("UUPC_SYS.EXE: C:\\ROOT\\usr\\lib\\"
                               "tw2fx-tw2uupc\\UUPC_SYS.EXE"),
              std::string::npos)
        << checked.out;

    ProgramRun uupc = run_.Prepare("tw2uupc", {}, "UUGATE");
    uupc.program = (Root() / "usr/bin/tw2uupc").string();
    const ConverterResult result = run_.Run(uupc);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> moves = StatusMessages(result.err);
    ASSERT_EQ(moves.size(), 10u) << result.err;
    EXPECT_EQ(moves[0], Moving("C:\\UUPC\\SPOOL\\hubsys\\D\\3y-f!c7",
                               "C:\\UUGATE\\SPOOL\\HUBSYS\\D_0001"));
    EXPECT_TRUE(run_.Drive().List("UUGATE/SPOOL/GWNODE").empty());
    EXPECT_TRUE(run_.Drive().List("UUPC/SPOOL/hubsys/X").empty());
    EXPECT_EQ(
        run_.Drive().List("UUGATE/SPOOL/HUBSYS"),
        (std::vector<std::string>{"D_0001", "D_0002", "X_0001", "X_0002"}));
    EXPECT_TRUE(run_.Drive().Exists("UUPC/SPOOL/hubsys/C/&v(o6l}y.o"));
    // Nothing of the helper chain is left behind.
    EXPECT_EQ(run_.Drive().List("UUGATE"),
              (std::vector<std::string>{"SPOOL", "TW.CFG"}));
  }

  ConverterRun run_;
};

TEST_F(InstalledTest, InstallPutsTheProgramsInOneFolderWithLinksInBin) {
  Install();
  for (const char* program :
       {"tw2fx", "tw2uupc", "twcfg", "UUPC_SYS.EXE", "COMMAND.COM"}) {
    SCOPED_TRACE(program);
    const fs::path installed = Root() / kProgramDir / program;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installed)));
    EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec,
              fs::perms::none);
  }
  for (const char* link : {"tw2fx", "tw2uupc", "twcfg"}) {
    SCOPED_TRACE(link);
    const fs::path path = Root() / "usr/bin" / link;
    ASSERT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), fs::path("../lib/tw2fx-tw2uupc") / link);
  }
  for (const char* page : {"tw2fx.1", "tw2uupc.1", "twcfg.1"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man/man1" / page))
        << page;
  }
  // Units and crontab name the programs where they were installed.
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    const std::string unit = ReadHostFile(Root() / "usr/lib/systemd/system" /
                                          (std::string(program) + "@.service"));
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/" + std::string(program) + "\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nWorkingDirectory=%f\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(Root() / "usr/lib/systemd/system" /
                                    (std::string(program) + "@.timer")));
  }
  const std::string crontab =
      ReadHostFile(Root() / "usr/share/doc/tw2fx-tw2uupc/examples/crontab");
  EXPECT_NE(crontab.find(" /usr/bin/tw2uupc\n"), std::string::npos) << crontab;
  EXPECT_EQ(crontab.find('@'), std::string::npos) << crontab;

  ExpectTw2fxWorks();
  ExpectTw2uupcWorks();
}

// systemd checks the units as it would load them; their programs are
// looked for in the installed tree instead of the host's /usr.
TEST_F(InstalledTest, TheUnitsPassSystemdsCheck) {
  const std::string analyze = "/usr/bin/systemd-analyze";
  if (!Have(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
  Install();
  const fs::path units = run_.Drive().Host("UNITS");
  fs::create_directories(units);
  std::vector<std::string> args = {"verify", "--man=no"};
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    for (const char* kind : {".service", ".timer"}) {
      const std::string name = std::string(program) + "@" + kind;
      std::string text = ReadHostFile(Root() / "usr/lib/systemd/system" / name);
      const std::string exec = "ExecStart=/usr/";
      const std::size_t at = text.find(exec);
      if (at != std::string::npos) {
        text.replace(at, exec.size(),
                     "ExecStart=" + (Root() / "usr").string() + "/");
      }
      std::ofstream(units / name) << text;
    }
    // An instance as a sysop enables it: the gateway folder, escaped.
    args.push_back(
        (units / (std::string(program) + "@srv-fido-c-GATE.service")).string());
    args.push_back(
        (units / (std::string(program) + "@srv-fido-c-GATE.timer")).string());
  }
  const ProgramResult verified = RunTool(analyze, args);
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(verified.out, "");
}

// The .deb as `make package` builds it, unpacked into a scratch root.
TEST_F(InstalledTest, ThePackageInstallsAndRuns) {
  if (TW_SANITIZED) GTEST_SKIP() << "packages come from the normal build";
  const std::string dpkg_deb = "/usr/bin/dpkg-deb";
  if (!Have(dpkg_deb) || !Have("/usr/bin/dpkg-shlibdeps")) {
    GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed";
  }
  const fs::path out = run_.Drive().Host("PACKAGE");
  const ProgramResult packed =
      RunTool(TW_CPACK_COMMAND,
              {"--config", std::string(TW_BUILD_DIR) + "/CPackConfig.cmake",
               "-B", out.string()},
              {}, TW_BUILD_DIR);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_TRUE(deb.filename().string().starts_with(std::string(kPackage) + "_" +
                                                  TW_VERSION + "_"))
      << packed.out;

  const auto field = [&](const std::string& name) {
    std::string value = RunTool(dpkg_deb, {"--field", deb.string(), name}).out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(field("Package"), kPackage);
  EXPECT_EQ(field("Version"), TW_VERSION);
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  // Worked out from the programs, not written by hand.
  EXPECT_NE(field("Depends").find("libc6"), std::string::npos)
      << field("Depends");
  EXPECT_NE(field("Depends").find("libstdc++6"), std::string::npos);

  const ProgramResult unpacked =
      RunTool(dpkg_deb, {"-x", deb.string(), Root().string()});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man/man1/tw2uupc.1"));
  EXPECT_TRUE(
      fs::is_regular_file(Root() / "usr/lib/systemd/system/tw2fx@.timer"));
  ExpectTw2fxWorks();
  ExpectTw2uupcWorks();
}

}  // namespace
