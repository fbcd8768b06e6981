// The installed programs: the tree `make install` leaves, the Debian
// package `make package` builds (and what lintian says of it), the shipped
// systemd units, and the programs run from either on a copy of the sample.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPackage[] = "tw2fx-tw2uupc";
constexpr char kProgramDir[] = "usr/lib/tw2fx-tw2uupc";
constexpr char kCompletions[] = "usr/share/bash-completion/completions";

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
  for (const char* page : {"man1/tw2fx.1", "man1/tw2uupc.1", "man1/twcfg.1",
                           "man5/tw.cfg.5"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man" / page))
        << page;
  }
  for (const char* program : {"tw2fx", "tw2uupc", "twcfg"}) {
    EXPECT_TRUE(fs::is_regular_file(Root() / kCompletions / program))
        << program;
  }
  // Units and crontab name the programs where they were installed.
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    const std::string unit = ReadHostFile(Root() / "usr/lib/systemd/system" /
                                          (std::string(program) + "@.service"));
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/" + std::string(program) + "\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nWorkingDirectory=%f\n"), std::string::npos);
    EXPECT_NE(unit.find("\nUser=uucp\n"), std::string::npos);
    for (const char* kind : {"@.timer", "@.path"}) {
      EXPECT_TRUE(fs::is_regular_file(Root() / "usr/lib/systemd/system" /
                                      (std::string(program) + kind)))
          << kind;
    }
  }
  const std::string crontab =
      ReadHostFile(Root() / "usr/share/doc/tw2fx-tw2uupc/examples/crontab");
  EXPECT_NE(crontab.find(" /usr/bin/tw2uupc\n"), std::string::npos) << crontab;
  EXPECT_EQ(crontab.find('@'), std::string::npos) << crontab;

  ExpectTw2fxWorks();
  ExpectTw2uupcWorks();
}

// What bash offers from the installed completions, for the words of a
// command line whose last word is being completed.
class CompletionTest : public InstalledTest {
 protected:
  void SetUp() override {
    if (!Have("/bin/bash")) GTEST_SKIP() << "bash is not installed";
    Install();
  }

  std::vector<std::string> Offered(const std::vector<std::string>& words) {
    std::string script = "source \"$1\"; COMP_WORDS=(";
    for (const std::string& word : words) script += " '" + word + "'";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; " + Function(words[0]) +
              "; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const ProgramResult offered = RunTool(
        "/bin/bash", {"-c", script, "bash",
                      (Root() / kCompletions / words[0]).string()});
    EXPECT_EQ(offered.exit_code, 0) << offered.err;
    EXPECT_EQ(offered.err, "");
    std::vector<std::string> lines;
    std::istringstream in(offered.out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // The function the file gives the program to bash.
  std::string Function(const std::string& program) {
    const ProgramResult told = RunTool(
        "/bin/bash", {"-c", "source \"$1\"; complete -p " + program, "bash",
                      (Root() / kCompletions / program).string()});
    const std::string text = told.out;
    const std::size_t at = text.find("-F ");
    if (at == std::string::npos) return "false";
    return text.substr(at + 3, text.find(' ', at + 3) - at - 3);
  }
};

TEST_F(CompletionTest, OffersTheWordsEachProgramTakes) {
  using Words = std::vector<std::string>;
  const struct {
    Words line;
    Words offered;
  } cases[] = {
      {{"tw2fx", ""},
       {"-n", "--dry-run", "--json", "-h", "--help", "--version", "TOSS",
        "SCAN"}},
      {{"tw2uupc", "-n", ""}, {"-n", "--dry-run", "--json", "TOSS", "SCAN"}},
      {{"tw2uupc", "S"}, {"SCAN"}},
      {{"tw2fx", "TOSS", ""}, {"-n", "--dry-run", "--json"}},
      {{"twcfg", ""}, {"write", "set", "show", "check", "--help", "--version"}},
      {{"twcfg", "ch"}, {"check"}},
      {{"twcfg", "check", "TW.CFG", "--"}, {"--for", "--programs", "--user"}},
      {{"twcfg", "check", "TW.CFG", "--for", ""}, {"tw2fx", "tw2uupc"}},
      {{"twcfg", "check", "TW.CFG", "--for", "=", "tw2u"}, {"tw2uupc"}},
      {{"twcfg", "check", "TW.CFG", "--user", "uuc"}, {"uucp"}},
      {{"twcfg", "set", "TW.CFG", "--use-ems", ""}, {"0", "1"}},
      {{"twcfg", "set", "TW.CFG", "--remote", ""}, {}},
      {{"twcfg", "write", "TW.CFG", "--f"}, {"--force"}},
      {{"twcfg", "set", "TW.CFG", "--s"}, {"--swap-dir"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.line) line += word + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Offered(c.line), c.offered);
  }
}

// What a program's --help names, its completion offers, and no more: each
// option that begins a line of the help, and each word of twcfg's usage.
TEST_F(CompletionTest, OffersWhatTheHelpNames) {
  for (const char* program : {"tw2fx", "tw2uupc", "twcfg"}) {
    SCOPED_TRACE(program);
    const std::string help =
        RunTool((Root() / "usr/bin" / program).string(), {"--help"}).out;
    std::set<std::string> named;
    const std::regex option("(^|[ \\n[|])(--?[a-z][-a-z]*)");
    for (std::sregex_iterator it(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
      named.insert((*it)[2].str());
    }
    std::set<std::string> offered;
    const std::vector<std::vector<std::string>> lines =
        std::string(program) == "twcfg"
            ? std::vector<std::vector<std::string>>{{"twcfg", "-"},
                                                    {"twcfg", "write", "F", "-"},
                                                    {"twcfg", "check", "F", "-"}}
            : std::vector<std::vector<std::string>>{{program, "-"}};
    for (const auto& line : lines) {
      for (const std::string& word : Offered(line)) offered.insert(word);
    }
    // Help's own words that are no option of the program.
    named.erase("-h");
    offered.erase("-h");
    std::set<std::string> missing;
    std::set_difference(named.begin(), named.end(), offered.begin(),
                        offered.end(), std::inserter(missing, missing.end()));
    std::set<std::string> unknown;
    std::set_difference(offered.begin(), offered.end(), named.begin(),
                        named.end(), std::inserter(unknown, unknown.end()));
    EXPECT_EQ(missing, std::set<std::string>{}) << help;
    EXPECT_EQ(unknown, std::set<std::string>{}) << help;
  }
}

// The units as systemd would load them, from a folder of the test's, with
// their programs looked for in the installed tree instead of the host's
// /usr. Each is an instance as a sysop enables it: the gateway folder,
// escaped.
class UnitsTest : public InstalledTest {
 protected:
  void SetUp() override {
    if (!Have(kAnalyze)) GTEST_SKIP() << "systemd-analyze is not installed";
    Install();
    fs::create_directories(Units());
    for (const char* program : {"tw2fx", "tw2uupc"}) {
      for (const char* kind : {".service", ".timer", ".path"}) {
        const std::string name = std::string(program) + "@" + kind;
        std::string text =
            ReadHostFile(Root() / "usr/lib/systemd/system" / name);
        const std::string exec = "ExecStart=/usr/";
        const std::size_t at = text.find(exec);
        if (at != std::string::npos) {
          text.replace(at, exec.size(),
                       "ExecStart=" + (Root() / "usr").string() + "/");
        }
        std::ofstream(Units() / name) << text;
      }
    }
  }

  fs::path Units() { return run_.Drive().Host("UNITS"); }
  std::string Instance(const std::string& program, const std::string& kind) {
    return (Units() / (program + "@srv-fido-c-GATE" + kind)).string();
  }

  static constexpr char kAnalyze[] = "/usr/bin/systemd-analyze";
};

TEST_F(UnitsTest, TheUnitsPassSystemdsCheck) {
  // A path unit learns its folders from the sysop's drop-in, as the man
  // pages show; without one systemd refuses it.
  const ProgramResult bare =
      RunTool(kAnalyze, {"verify", "--man=no", Instance("tw2fx", ".path")});
  EXPECT_NE(bare.exit_code, 0);
  EXPECT_NE(bare.err.find("lacks path setting"), std::string::npos)
      << bare.err;

  std::vector<std::string> args = {"verify", "--man=no"};
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    const fs::path drop_in =
        Units() / (std::string(program) + "@srv-fido-c-GATE.path.d");
    fs::create_directories(drop_in);
    std::ofstream(drop_in / "folders.conf")
        << "[Path]\nPathChanged=/srv/fido/c/GATE/SPOOL/GWNODE\n"
           "PathChanged=/srv/fido/c/FX/SPOOL/NEIGHBR\n";
    for (const char* kind : {".service", ".timer", ".path"}) {
      args.push_back(Instance(program, kind));
    }
  }
  const ProgramResult verified = RunTool(kAnalyze, args);
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(verified.out, "");
}

// Every service runs sandboxed: systemd rates its exposure 3.0 or less
// ("OK" or better), where a unit without any sandbox rates 9.6.
TEST_F(UnitsTest, EveryServiceRatesThreeOrLess) {
  for (const char* program : {"tw2fx", "tw2uupc"}) {
    SCOPED_TRACE(program);
    const ProgramResult rated =
        RunTool(kAnalyze, {"security", "--offline=yes",
                           Instance(program, ".service")});
    EXPECT_EQ(rated.exit_code, 0) << rated.err;
    const std::string overall = "Overall exposure level for ";
    const std::size_t at = rated.out.find(overall);
    ASSERT_NE(at, std::string::npos) << rated.out;
    const std::size_t colon = rated.out.find(": ", at);
    ASSERT_NE(colon, std::string::npos);
    const double level = std::stod(rated.out.substr(colon + 2));
    EXPECT_LE(level, 3.0) << rated.out.substr(at);
  }
}

// The installed service's ExecStart run under its sandbox as systemd sets
// it up (systemd cannot run here), as root: a private mount namespace, a
// scratch /srv that holds the README's layout (drive C: in /srv/fido/c, the
// gateways in GATE and UUGATE), the host read-only but the unit's
// ReadWritePaths, each bound on itself unless an entry above it covers it,
// and the program run as the unit's user in its WorkingDirectory, with the
// drive mapping of the example drives.env. Jobs move with no drop-in.
class SandboxTest : public InstalledTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/unshare", "/usr/bin/setpriv",
                             "/usr/bin/mountpoint"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const passwd* uucp = getpwnam("uucp");
    if (uucp == nullptr) GTEST_SKIP() << "this host has no user uucp";
    uid_ = uucp->pw_uid;
    gid_ = uucp->pw_gid;
    Install();
  }

  // The unit's settings named `key`, each value of every line of it, with
  // the instance's specifiers expanded.
  static std::vector<std::string> Settings(const std::string& unit,
                                           const std::string& key,
                                           const std::string& folder) {
    std::vector<std::string> values;
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with(key + "=")) continue;
      std::istringstream words(line.substr(key.size() + 1));
      for (std::string word; words >> word;) {
        for (std::size_t at; (at = word.find("%f")) != std::string::npos;) {
          word.replace(at, 2, folder);
        }
        values.push_back(word);
      }
    }
    return values;
  }

  // Runs the service of `program` for the gateway folder /srv/fido/c/GATEWAY;
  // `writable` replaces the unit's ReadWritePaths where given.
  ProgramResult RunService(const std::string& program,
                           const std::string& gateway,
                           std::vector<std::string> writable = {}) {
    const std::string unit = ReadHostFile(
        Root() / "usr/lib/systemd/system" / (program + "@.service"));
    const std::string folder = "/srv/fido/c/" + gateway;
    if (writable.empty()) writable = Settings(unit, "ReadWritePaths", folder);
    for (std::string& path : writable) {
      if (path.starts_with('-')) path.erase(0, 1);
    }
    // What systemd drops: a writable path below another one.
    std::vector<std::string> bound;
    for (const std::string& path : writable) {
      bool covered = false;
      for (const std::string& other : writable) {
        covered = covered || (other != path && path.starts_with(other + "/"));
      }
      if (!covered) bound.push_back(path);
    }
    std::string environment;
    std::istringstream drives(ReadHostFile(
        Root() / "usr/share/doc" / kPackage / "examples/drives.env"));
    for (std::string line; std::getline(drives, line);) {
      if (!line.empty() && line[0] != '#') environment += " " + line;
    }
    const std::vector<std::string> exec = Settings(unit, "ExecStart", folder);
    const std::vector<std::string> user = Settings(unit, "User", folder);
    const std::vector<std::string> group = Settings(unit, "Group", folder);
    const std::vector<std::string> cwd =
        Settings(unit, "WorkingDirectory", folder);
    EXPECT_EQ(exec.size(), 1u);
    EXPECT_EQ(user.size(), 1u);
    EXPECT_EQ(group.size(), 1u);
    EXPECT_EQ(cwd, std::vector<std::string>{folder});
    if (exec.size() != 1 || user.size() != 1 || group.size() != 1) return {};
    const std::string installed = "/srv/fido/c/ROOT" + exec[0];

    const std::string script =
        "set -e; drive=$1; shift\n"
        "mount -t tmpfs tw-srv /srv; mkdir -p /srv/fido/c\n"
        "mount --bind \"$drive\" /srv/fido/c\n"
        "for path; do mountpoint -q \"$path\" || "
        "mount --rbind \"$path\" \"$path\"; done\n"
        "for mounted in $(awk '$5 ~ \"^/srv(/|$)\" { print $5 }' "
        "/proc/self/mountinfo); do\n"
        "  writable=no\n"
        "  for path; do case $mounted in \"$path\" | \"$path\"/*) "
        "writable=yes;; esac; done\n"
        "  [ $writable = yes ] || mount -o remount,bind,ro \"$mounted\"\n"
        "done\n"
        "cd " + folder + "\n"
        "exec setpriv --reuid=" + user[0] + " --regid=" + group[0] +
        " --init-groups --no-new-privs env -i "
        "PATH=/usr/local/bin:/usr/bin:/bin" + environment + " " + installed +
        "\n";
    std::vector<std::string> args = {"--mount", "--propagation", "private",
                                     "sh", "-c", script, "sh",
                                     run_.Drive().Root()};
    args.insert(args.end(), bound.begin(), bound.end());
    return RunTool("/usr/bin/unshare", args);
  }

  // The spools and gateway folders belong to the units' user, as the
  // README sets them up, and the drive can be walked by anyone.
  void GiveTheSpoolsToUucp() {
    ASSERT_EQ(chmod(run_.Drive().Root().c_str(), 0755), 0);
    for (const char* top : {"GATE", "FX", "UUGATE", "UUPC"}) {
      for (const auto& entry :
           fs::recursive_directory_iterator(run_.Drive().Host(top))) {
        ASSERT_EQ(lchown(entry.path().c_str(), uid_, gid_), 0);
      }
      ASSERT_EQ(lchown(run_.Drive().Host(top).c_str(), uid_, gid_), 0);
    }
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

TEST_F(SandboxTest, TheShippedUnitsMoveTheSamplesJobsWithNoDropIn) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  GiveTheSpoolsToUucp();
  const ProgramResult fx = RunService("tw2fx", "GATE");
  EXPECT_EQ(fx.exit_code, 0) << fx.err;
  EXPECT_TRUE(run_.Drive().List("GATE/SPOOL/GWNODE").empty()) << fx.err;
  EXPECT_EQ(
      run_.Drive().List("GATE/SPOOL/NEIGHBR"),
      (std::vector<std::string>{"D_0001", "D_0002", "X_0001", "X_0002"}));

  const ProgramResult uupc = RunService("tw2uupc", "UUGATE");
  EXPECT_EQ(uupc.exit_code, 0) << uupc.err;
  EXPECT_TRUE(run_.Drive().List("UUGATE/SPOOL/GWNODE").empty()) << uupc.err;
  EXPECT_TRUE(run_.Drive().List("UUPC/SPOOL/hubsys/X").empty());
  EXPECT_EQ(
      run_.Drive().List("UUGATE/SPOOL/HUBSYS"),
      (std::vector<std::string>{"D_0001", "D_0002", "X_0001", "X_0002"}));
}

// Writable paths that put the two spools on two mounts: every job stays,
// and the run says what a sandbox's writable paths must be.
TEST_F(SandboxTest, SpoolsOnTwoMountsOfOneFileSystemAreTold) {
  if (kPortablePosix) GTEST_SKIP() << kNoMountNumbers;
  GiveTheSpoolsToUucp();
  const ProgramResult fx =
      RunService("tw2fx", "GATE",
                 {"/srv/fido/c/GATE", "/srv/fido/c/FX/SPOOL/NEIGHBR"});
  EXPECT_EQ(fx.exit_code, 71) << fx.err;
  EXPECT_NE(fx.err.find("Jobs stay in C:\\FX\\SPOOL\\NEIGHBR\\: "
                        "C:\\GATE\\SPOOL\\NEIGHBR\\ is on another mount of "
                        "the same file system, which no rename crosses; a "
                        "sandbox's ReadWritePaths must name one folder that "
                        "holds both"),
            std::string::npos)
      << fx.err;
  EXPECT_FALSE(run_.Drive().List("GATE/SPOOL/GWNODE").empty());
  EXPECT_EQ(run_.Drive().List("FX/SPOOL/NEIGHBR").size(), 4u);
}

// The .deb as `make package` builds it, into a folder of the test's.
TEST_F(InstalledTest, ThePackageIsCleanInstallsAndRuns) {
  if (TW_SANITIZED) GTEST_SKIP() << "the normal build checks the package";
  for (const char* tool : {"/usr/bin/dpkg-buildpackage", "/usr/bin/dh"}) {
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const fs::path out = run_.Drive().Host("PACKAGE");
  // A whole build of the programs: on a small or busy machine it takes
  // minutes, and this test's own limit is 1200 seconds.
  ProgramRun package;
  package.program = "/usr/bin/make";
  package.args = {"-C", TW_SOURCE_DIR, "package",
                  "PACKAGE_DIR=" + out.string()};
  package.time_limit = 1150;
  const ProgramResult packed = RunProgram(package);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  const fs::path deb =
      out / (std::string(kPackage) + "_" + TW_VERSION + "_amd64.deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << packed.out;
  EXPECT_FALSE(fs::exists(out / "package-source"));

  // lintian: no error and no warning (informational notes may stay).
  if (Have("/usr/bin/lintian")) {
    const ProgramResult linted = RunTool("/usr/bin/lintian", {deb.string()});
    std::istringstream lines(linted.out);
    std::vector<std::string> findings;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("E: ") || line.starts_with("W: ")) {
        findings.push_back(line);
      }
    }
    EXPECT_EQ(findings, std::vector<std::string>{}) << linted.err;
  }

  const std::string dpkg_deb = "/usr/bin/dpkg-deb";
  const auto field = [&](const std::string& name) {
    std::string value = RunTool(dpkg_deb, {"--field", deb.string(), name}).out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(field("Package"), kPackage);
  EXPECT_EQ(field("Version"), TW_VERSION);
  // Worked out from the programs, not written by hand.
  EXPECT_NE(field("Depends").find("libc6"), std::string::npos)
      << field("Depends");
  EXPECT_NE(field("Depends").find("libstdc++6"), std::string::npos);

  const ProgramResult unpacked =
      RunTool(dpkg_deb, {"-x", deb.string(), Root().string()});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man/man1/tw2uupc.1.gz"));
  EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man/man5/tw.cfg.5.gz"));
  for (const char* program : {"tw2fx", "tw2uupc", "twcfg"}) {
    const fs::path completion = Root() / kCompletions / program;
    EXPECT_TRUE(fs::is_regular_file(completion)) << program;
    EXPECT_EQ(fs::status(completion).permissions() & fs::perms::all,
              fs::perms(0644))
        << program;
  }
  EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/doc" / kPackage /
                                  "changelog.gz"));
  EXPECT_TRUE(
      fs::is_regular_file(Root() / "usr/lib/systemd/system/tw2fx@.path"));
  // Hardened: bound at start-up, read-only after relocation.
  if (Have("/usr/bin/readelf")) {
    const ProgramResult dynamic = RunTool(
        "/usr/bin/readelf", {"--dynamic", (Root() / kProgramDir / "tw2fx").string()});
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
    const ProgramResult headers = RunTool(
        "/usr/bin/readelf",
        {"--program-headers", (Root() / kProgramDir / "tw2uupc").string()});
    EXPECT_NE(headers.out.find("GNU_RELRO"), std::string::npos);
  }
  ExpectTw2fxWorks();
  ExpectTw2uupcWorks();
}

// Removing the package takes the links of every instance a sysop enabled
// along, which would otherwise point at units that are gone; other links
// stay. The script runs on a scratch /etc/systemd/system of its own.
TEST_F(InstalledTest, RemovingThePackageLeavesNoLinkToItsUnits) {
  if (geteuid() != 0 || !Have("/usr/bin/unshare")) {
    GTEST_SKIP() << "needs root and unshare";
  }
  if (fs::exists("/usr/lib/systemd/system/tw2fx@.timer")) {
    GTEST_SKIP() << "the package is installed on this host";
  }
  const fs::path etc = run_.Drive().Host("ETC");
  fs::create_directories(etc / "timers.target.wants");
  fs::create_directories(etc / "paths.target.wants");
  const std::vector<std::string> ours = {
      "timers.target.wants/tw2fx@srv-fido-c-GATE.timer",
      "timers.target.wants/tw2uupc@srv-fido-c-UUGATE.timer",
      "paths.target.wants/tw2fx@srv-fido-c-GATE.path"};
  for (const std::string& link : ours) {
    const std::string unit = link.substr(link.find('/') + 1);
    const std::string template_name =
        unit.substr(0, unit.find('@') + 1) + unit.substr(unit.rfind('.'));
    fs::create_symlink("/usr/lib/systemd/system/" + template_name, etc / link);
  }
  fs::create_symlink("/usr/lib/systemd/system/gone.timer",
                     etc / "timers.target.wants/gone.timer");
  std::ofstream(etc / "other.timer") << "[Timer]\n";
  fs::create_symlink(etc / "other.timer",
                     etc / "timers.target.wants/tw2fx@kept.timer");

  const std::string script =
      "mount --bind \"$1\" /etc/systemd/system && exec sh \"$2\" remove";
  const ProgramResult removed = RunTool(
      "/usr/bin/unshare",
      {"--mount", "--propagation", "private", "sh", "-c", script, "sh",
       etc.string(), std::string(TW_SOURCE_DIR) + "/debian/postrm"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  for (const std::string& link : ours) {
    EXPECT_FALSE(fs::is_symlink(etc / link)) << link;
  }
  EXPECT_TRUE(fs::is_symlink(etc / "timers.target.wants/gone.timer"));
  EXPECT_TRUE(fs::is_symlink(etc / "timers.target.wants/tw2fx@kept.timer"));
}

}  // namespace
