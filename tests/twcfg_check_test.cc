// twcfg check, run as a program on a setup in a temporary drive C:.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/host_env.h"
#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The tests build a folder tree on a temporary drive, write a TW.CFG from fields_, run twcfg check
// on it and compare the exit code and the printed report with what that setup deserves. The
// fixture starts from a setup that passes for both tw2fx and tw2uupc, and a test then spoils a
// part of it. Check writes the file anew on each call, so a change to fields_ counts from the next
// call on. Exit code 0 goes with no problem, 1 with a faulty setup or file, 2 with a bad command
// line. Problems picks the marked lines out of the report, so a test can demand one fault and no
// more.
std::vector<std::string> Problems(const std::string& report) {
  std::vector<std::string> problems;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    // A last line without a newline ends with the text. Left at npos, end + 1 would wrap round to
    // 0 and the loop would start over for ever.
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    // The mark is nine characters long, so substr(9) keeps what follows it. It counts only at the
    // start of a line: the closing "1 problem would keep jobs from moving." is not taken.
    if (line.starts_with("problem: ")) problems.push_back(line.substr(9));
    start = end + 1;
  }
  return problems;
}

// The DOS form of a host path on no mapped drive but Z:, the host root.
std::string DosOfHost(const std::string& host) {
  // canonical resolves symbolic links and throws when the path does not exist, so the host file
  // must be there before the call. A file /b/COMMAND.COM comes out as Z:\b\COMMAND.COM.
  std::string dos = "Z:" + fs::canonical(host).string();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Holds one setup for a test: the drive, the fields for its TW.CFG and the mount, if any, that has
// to be undone at the end.
class TwcfgCheckTest : public ::testing::Test {
 protected:
  // Makes the folders for both transports at once, so a test switches between them by the
  // transport spool alone. FX/SPOOL/NEIGHBR gets no X folder, as tw2fx does not use one, and the
  // UUPC folder is in lower case to show that case does not matter.
  TwcfgCheckTest() {
    fields_.transport_spool_dir = "C:\\FX\\SPOOL\\";
    for (const char* dir : {"GATE/SPOOL/GWNODE", "GATE/SPOOL/NEIGHBR",
                            "FX/SPOOL/NEIGHBR", "UUPC/SPOOL/neighbr/X"}) {
      run_.Drive().MakeDir(dir);
    }
  }
  // An ASSERT that fails leaves the test body at once and skips the unmount there. This undoes the
  // mount before run_ is destroyed, and MNT_DETACH takes it out of the tree even while something
  // still uses it.
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }

  // Writes the current fields, then runs the check for the given program. The env entries go ahead
  // of the ones added here, and the extra arguments follow --for, so a case can add options such
  // as --user without repeating the rest.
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
    // The list is searched first because an empty COMSPEC beside the one a case gave would hand
    // the run two entries for the same name.
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) {
          return e.starts_with("COMSPEC=");
        })) {
      twcfg.env.push_back("COMSPEC=");
    }
    // The report depends on the current directory: with no swap-dir set, the swap file is expected
    // in C:\GATE, and the folder is also listed among those that must be writable.
    twcfg.cwd = run_.Drive().Host("GATE");
    return RunProgram(twcfg);
  }

  // The transport spool stays changed in fields_ after the call. A test that goes back to tw2fx
  // afterwards has to set its own spool again.
  ProgramResult CheckUupc(const std::vector<std::string>& env = {}) {
    fields_.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
    return Check("tw2uupc", env);
  }

  ConverterRun run_;
  ConfigFields fields_;
  // Host path of the tmpfs mounted at the moment, empty when there is none. It is set only after
  // mount succeeded, so TearDown never unmounts something else.
  std::string mounted_;
};

TEST_F(TwcfgCheckTest, ASoundSetupShowsItsFoldersInBothForms) {
  const ProgramResult fx = Check("tw2fx");
  EXPECT_EQ(fx.exit_code, 0) << fx.out << fx.err;
  EXPECT_EQ(fx.err, "");
  const std::string root = run_.Drive().Root();
  // The expected pieces that end in a newline also pin the end of their line, so nothing may
  // follow "(exists)". The X folder was never made under FX, yet it must not count as a problem
  // for tw2fx.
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
  // The DOS side is in upper case while the host side keeps the folder's real name, neighbr. The
  // helper lies on no mapped drive but Z:, hence DosOfHost for its expected path.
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

// Takes away one needed folder at a time and expects a single problem that names it in both its
// DOS and its host form.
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
    // The spool has to fit the program of the case, or the check would look at the other
    // transport's folders and miss the removed one.
    fields_.transport_spool_dir = std::string(c.program) == "tw2fx"
                                      ? "C:\\FX\\SPOOL\\"
                                      : "C:\\UUPC\\SPOOL\\";
    const ProgramResult result = Check(c.program);
    EXPECT_EQ(result.exit_code, 1) << result.out;
    const std::vector<std::string> problems = Problems(result.out);
    // ASSERT rather than EXPECT, since the next lines read problems[0] and must not run on an
    // empty list.
    ASSERT_EQ(problems.size(), 1u) << result.out;
    EXPECT_TRUE(Contains(problems[0], c.dos)) << problems[0];
    // For the UUPC case only X is removed. Its parent neighbr remains, so the host path in the
    // report still has the lower-case spelling used here.
    EXPECT_TRUE(Contains(problems[0], run_.Drive().Host(c.removed)));
    EXPECT_TRUE(Contains(problems[0], "does not exist")) << problems[0];
    EXPECT_TRUE(Contains(result.out, "1 problem would keep jobs from moving."));
    // Puts the folder back so that the next case again has just one fault.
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
  // Both cases expect the same message, since it sets the transport's folder against the gateway's
  // whichever of the two was moved to the tmpfs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mounted);
    const std::string at = run_.Drive().Host(c.mounted);
    // The folder is emptied and made again as a bare mount point. TW.CFG lies in GATE itself,
    // outside both mounts, so it can be written as before.
    fs::remove_all(at);
    run_.Drive().MakeDir(c.mounted);
    ASSERT_EQ(mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k"), 0);
    mounted_ = at;
    // A fresh tmpfs is empty, so the folder that jobs come from must be made inside it. Otherwise
    // the check would report it as missing too.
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
    // Unmounting uncovers the bare folder on the drive. Clearing mounted_ keeps TearDown from
    // unmounting a second time, and the folder made next gives the following case a setup with one
    // fault only.
    ASSERT_EQ(umount2(at.c_str(), MNT_DETACH), 0);
    mounted_.clear();
    run_.Drive().MakeDir(c.remade);
  }
}

// The transport's folder bound on itself, one file system through two
// mounts, as a sandbox binds each path it leaves writable.
TEST_F(TwcfgCheckTest, FlagsASpoolOnAnotherMountOfTheSameFileSystem) {
  if (kPortablePosix) GTEST_SKIP() << kNoMountNumbers;
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount";
  const std::string at = run_.Drive().Host("FX");
  ASSERT_EQ(mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0);
  mounted_ = at;
  const ProgramResult result = Check("tw2fx");
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_TRUE(
      Contains(result.out, "One drive and host file system for all: no"));
  const std::string root = run_.Drive().Root();
  EXPECT_EQ(Problems(result.out),
            std::vector<std::string>{
                "C:\\FX\\SPOOL\\NEIGHBR\\ (" + root +
                "/FX/SPOOL/NEIGHBR) lies on another mount of the same file "
                "system as C:\\GATE\\SPOOL\\GWNODE\\ (" +
                root +
                "/GATE/SPOOL/GWNODE), and jobs move only by renaming, which "
                "crosses no mount: reach both spools through one mount of it"})
      << result.out;
}

// Maps a second temporary drive as D: and puts only the transport spool there. One problem is
// expected, so the difference in drive letters must not bring a second complaint about host file
// systems.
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
    // A plain function pointer is enough, as the lambdas in the table capture nothing and convert
    // to it.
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
    // Each case starts from the defaults of ConfigFields, not from the constructor's transport
    // spool, so one spoiled field does not carry over into the next case.
    fields_ = ConfigFields{};
    c.spoil(fields_);
    const ProgramResult result = Check("tw2fx");
    EXPECT_EQ(result.exit_code, 1) << result.out;
    const std::vector<std::string> problems = Problems(result.out);
    // The number of problems is left open here, because a spoiled field may bring others with it.
    // The first one must name the field or drive at fault.
    ASSERT_FALSE(problems.empty()) << result.out;
    EXPECT_TRUE(Contains(problems[0], c.says)) << result.out;
  }
}

TEST_F(TwcfgCheckTest, FlagsABrokenHelperChain) {
  run_.Drive().MakeDir("BIN");
  const std::string empty_bin = run_.Drive().Host("BIN");
  fields_.transport_spool_dir = "C:\\UUPC\\SPOOL\\";
  // The BIN folder is empty, so both links of the chain are missing: first UUPC_SYS.EXE, then the
  // COMMAND.COM looked for in the same folder, as COMSPEC is empty. BIN lies on the temporary
  // drive, so its DOS form is on C: and not on Z:.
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

  // No --programs here, so UUPC_SYS.EXE is found in the build folder and the bad COMSPEC is the
  // only problem left.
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
  // The folders for these 40-letter names have seven letters in upper case. Without them the
  // missing folders would add problems of their own and hide what the test is after, the length of
  // the command line.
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
  // An expanded memory page is 16 KB, so 4 pages hold the 64 KB image and a full disk does not
  // matter. With 3 pages, 48 KB, the image has to go to disk, where 0 bytes are free.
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

// A folder level whose host name is no 8.3 name is in no DOS listing, but
// the programs still reach the folders below it: it is not missing. Only
// as the swap folder itself, which tw2uupc looks for by a search, it
// counts as missing.
TEST_F(TwcfgCheckTest, TellsALongFolderNameFromAMissingFolder) {
  // Both names are longer than the eight characters DOS allows before the dot, 13 and 14 letters.
  run_.Drive().MakeDir("LONGSPOOLNAME/NEIGHBR");
  run_.Drive().MakeDir("LONGSWAPFOLDER");
  fields_.transport_spool_dir = "C:\\LONGSPOOLNAME\\";
  const ProgramResult fx = Check("tw2fx");
  EXPECT_EQ(fx.exit_code, 0) << fx.out;
  EXPECT_EQ(Problems(fx.out), std::vector<std::string>{}) << fx.out;
  EXPECT_TRUE(Contains(fx.out,
                       "note: transport-spool C:\\LONGSPOOLNAME\\ (" +
                           run_.Drive().Host("LONGSPOOLNAME") +
                           ") exists, but its name is no 8.3 name"))
      << fx.out;
  EXPECT_TRUE(Contains(fx.out, "C:\\LONGSPOOLNAME\\NEIGHBR\\ = " +
                                   run_.Drive().Host("LONGSPOOLNAME/NEIGHBR") +
                                   " (exists)"));

  fields_.swap_dir = "C:\\LONGSWAPFOLDER\\";
  // Only the note is checked and not the exit code, since a swap folder with such a name counts as
  // missing for tw2uupc.
  const ProgramResult uupc = CheckUupc();
  EXPECT_TRUE(Contains(uupc.out,
                       "note: swap-dir C:\\LONGSWAPFOLDER\\ (" +
                           run_.Drive().Host("LONGSWAPFOLDER") +
                           ") is a folder whose name is no 8.3 name"))
      << uupc.out;

  fs::remove_all(run_.Drive().Host("LONGSPOOLNAME"));
  // CheckUupc has changed the transport spool, so it is set again. With the folder gone, the same
  // path must now be reported as missing and no longer with a note.
  fields_.transport_spool_dir = "C:\\LONGSPOOLNAME\\";
  const ProgramResult missing = Check("tw2fx");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(Contains(missing.out, "C:\\LONGSPOOLNAME\\ (" +
                                        run_.Drive().Host("LONGSPOOLNAME") +
                                        ") does not exist"))
      << missing.out;
}

// Whether the folders a run moves files in give leases, asked with a file
// that no listing shows and that is gone afterwards.
TEST_F(TwcfgCheckTest, TellsPerFolderWhetherLeasesWork) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  const Files before = Contents(run_.Drive(), "GATE/SPOOL/GWNODE");
  const ProgramResult checked = Check("tw2fx", {}, {"--user", "uucp"});
  EXPECT_TRUE(Contains(checked.out, "Leases for uucp:\n  gateway outbound: " +
                                        run_.Drive().Host("GATE/SPOOL/GWNODE") +
                                        " (yes)\n"))
      << checked.out;
  EXPECT_TRUE(Contains(checked.out, "note: uucp can lease only its own files "
                                    "unless it has CAP_LEASE"))
      << checked.out;
  EXPECT_EQ(Contents(run_.Drive(), "GATE/SPOOL/GWNODE"), before);
}

// Whether the user the converters run as may write where a run makes,
// renames and deletes files, asked as that user.
TEST_F(TwcfgCheckTest, FlagsAFolderTheConvertersUserCannotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may ask as another user";
  run_.WriteConfig(fields_);
  const std::string root = run_.Drive().Root();
  ASSERT_EQ(chown(root.c_str(), 10, 10), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), 10, 10), 0);
  }
  ASSERT_EQ(chown(run_.Drive().Host("GATE/SPOOL/GWNODE").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(run_.Drive().Host("GATE/SPOOL/GWNODE").c_str(), 0755), 0);
  fs::remove_all(run_.Drive().Host("GATE/SPOOL/NEIGHBR"));

  const ProgramResult as_uucp = Check("tw2fx", {}, {"--user", "uucp"});
  EXPECT_EQ(as_uucp.exit_code, 1) << as_uucp.out;
  EXPECT_EQ(Problems(as_uucp.out),
            std::vector<std::string>{
                "uucp cannot write " + run_.Drive().Host("GATE/SPOOL/GWNODE") +
                " (gateway outbound): Permission denied: give uucp write "
                "access to it, or run the converters as a user who has it "
                "(User= and Group= in a drop-in, or check with --user)"})
      << as_uucp.out;
  // The missing inbound folder counts by the one it is made in.
  EXPECT_TRUE(Contains(as_uucp.out, "Writable by uucp:\n  gateway inbound: " +
                                        run_.Drive().Host("GATE/SPOOL") +
                                        " (yes)\n"))
      << as_uucp.out;

  // By default the caller: root may write everywhere here.
  const ProgramResult as_root = Check("tw2fx");
  EXPECT_EQ(as_root.exit_code, 0) << as_root.out;
  EXPECT_TRUE(Contains(as_root.out, "Writable by root:\n"));

  ASSERT_EQ(chown(run_.Drive().Host("GATE/SPOOL/GWNODE").c_str(), 10, 10), 0);
  const ProgramResult fixed = Check("tw2uupc", {}, {"--user=uucp"});
  EXPECT_FALSE(Contains(fixed.out, "uucp cannot write")) << fixed.out;
  EXPECT_TRUE(Contains(fixed.out, "  current directory: " +
                                      run_.Drive().Host("GATE") + " (yes)\n"))
      << fixed.out;

  const ProgramResult nobody = Check("tw2fx", {}, {"--user", "no-such-user"});
  EXPECT_EQ(nobody.exit_code, 1);
  EXPECT_TRUE(Contains(nobody.out, "there is no user no-such-user"))
      << nobody.out;
}

// The converters open TW.CFG for reading and writing: a record the user
// they run as may only read is a problem, with the group and mode to give
// it, and one the user may open is said to be so.
TEST_F(TwcfgCheckTest, FlagsATwCfgTheConvertersUserCannotOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may ask as another user";
  run_.WriteConfig(fields_);
  const std::string root = run_.Drive().Root();
  ASSERT_EQ(chown(root.c_str(), 10, 10), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chown(entry.path().c_str(), 10, 10), 0);
  }
  const std::string file = run_.Drive().Host("GATE/TW.CFG");
  ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  const ProgramResult refused = Check("tw2fx", {}, {"--user", "uucp"});
  EXPECT_EQ(refused.exit_code, 1) << refused.out;
  EXPECT_EQ(Problems(refused.out),
            std::vector<std::string>{
                "uucp cannot open " + file +
                " for reading and writing (Permission denied), as the "
                "converters open it (they never write it): give it a group "
                "of uucp's with read and write access (chgrp uucp " +
                file + "; chmod g+rw " + file +
                "), or run the converters as a user who may (User= and "
                "Group= in a drop-in, or check with --user)"})
      << refused.out;
  EXPECT_TRUE(Contains(refused.out,
                       "Opened for reading and writing by uucp:\n  TW.CFG: " +
                           file + " (no: Permission denied)\n"))
      << refused.out;

  // What the problem says to change is enough.
  ASSERT_EQ(chown(file.c_str(), 0, 10), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  const ProgramResult opened = Check("tw2fx", {}, {"--user", "uucp"});
  EXPECT_EQ(opened.exit_code, 0) << opened.out;
  EXPECT_TRUE(Contains(opened.out, "  TW.CFG: " + file + " (yes)\n"))
      << opened.out;
}

TEST_F(TwcfgCheckTest, RefusesABadCommandLine) {
  // A good file is in place, so the arguments alone can be the cause of each refusal.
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
    // Exit code 2 and an empty standard output show that the command line is refused before any
    // part of the report is printed.
    const ProgramResult result = RunProgram(twcfg);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(args);
    EXPECT_TRUE(result.err.starts_with("twcfg: ")) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // The word is five bytes long. The command line is now right and the file wrong, which gives
  // exit code 1 instead of 2.
  run_.Drive().WriteFile("GATE/TW.CFG", "short");
  ProgramRun wrong_size;
  wrong_size.program = BinPath("twcfg");
  wrong_size.args = {"check", file, "--for", "tw2fx"};
  const ProgramResult result = RunProgram(wrong_size);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.err, "has 5 bytes")) << result.err;
}

}  // namespace

namespace {

// A system name with a space, or a character no UUCP name has, would reach
// UUPC_SYS.EXE split or broken: a problem for both names.
TEST_F(TwcfgCheckTest, FlagsSystemNamesThatAreNoUucpNames) {
  const struct {
    const char* local;
    const char* remote;
    const char* says;
  } cases[] = {
      {"gw node", "neighbr", "local \"gw node\" is no UUCP name"},
      {"gw;node", "neighbr", "local \"gw;node\" is no UUCP name"},
      {"gwnode", "neigh/br", "remote \"neigh/br\" is no UUCP name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fields_ = ConfigFields{};
    fields_.local_system_name = c.local;
    fields_.remote_system_name = c.remote;
    // The folders these names lead to are made beforehand, NEIGHB for neigh/br among them.
    // Otherwise missing folders would be reported beside the name and the count of one would not
    // hold.
    for (const char* dir : {"GATE/SPOOL/GW NODE", "GATE/SPOOL/GW;NODE",
                            "GATE/SPOOL/NEIGHB", "FX/SPOOL/NEIGHB"}) {
      run_.Drive().MakeDir(dir);
    }
    const ProgramResult result = Check("tw2fx");
    EXPECT_EQ(result.exit_code, 1) << result.out;
    const std::vector<std::string> problems = Problems(result.out);
    ASSERT_EQ(problems.size(), 1u) << result.out;
    EXPECT_TRUE(Contains(problems[0], c.says)) << result.out;
    EXPECT_TRUE(Contains(problems[0], "twcfg set ")) << result.out;
  }
}

// Someone else's file under the pair record's name is a problem to see to;
// a record of ours is one the next run settles.
TEST_F(TwcfgCheckTest, FlagsAForeignFileUnderThePairRecordsName) {
  // Any text that is no record will do. The inbound folder is where the pair record is looked for.
  run_.Drive().WriteFile("GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$", "not ours\r\n");
  ProgramResult result = Check("tw2fx");
  EXPECT_EQ(result.exit_code, 1) << result.out;
  ASSERT_EQ(Problems(result.out).size(), 1u) << result.out;
  EXPECT_TRUE(Problems(result.out)[0].starts_with(
      "C:\\GATE\\SPOOL\\NEIGHBR\\PAIRMOVE.$$$ (" +
      run_.Drive().Host("GATE/SPOOL/NEIGHBR") +
      "/PAIRMOVE.$$$) is no record of tw2fx's or tw2uupc's"))
      << result.out;

  // An empty file under that name passes for a record of a run cut short: the check only notes it
  // and still exits with 0.
  run_.Drive().WriteFile("GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$", "");
  result = Check("tw2fx");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(Contains(result.out, "note: C:\\GATE\\SPOOL\\NEIGHBR\\PAIRMOVE.$$$ "
                                   "is a pair move of a run cut short"))
      << result.out;
}

}  // namespace
