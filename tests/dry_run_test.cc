// A dry run (-n, --dry-run) names every job a run would move, and why one
// would stay, and leaves the tree as it was: names, contents, modes, times
// and DOS attributes. What it says is what the real run then does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/converter_run.h"
#include "tests/host_env.h"

namespace {

namespace fs = std::filesystem;

// Everything a run could change about one entry.
struct Entry {
  std::string content;
  mode_t mode = 0;
  int64_t mtime_ns = 0;
  int64_t atime_ns = 0;  // of files only: listing a folder reads it
  std::map<std::string, std::string> xattrs;
  bool operator==(const Entry&) const = default;
};

std::map<std::string, std::string> Xattrs(const fs::path& path) {
  std::map<std::string, std::string> values;
  char names[4096];
  const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size;) {
    const std::string name(names + at);
    char value[256];
    const ssize_t got =
        lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    values[name] = got < 0 ? "?" : std::string(value, static_cast<size_t>(got));
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return values;
}

// The test's own files, read as the converters read them.
std::string ReadKeepingAccessTime(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  std::string content;
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  if (fd >= 0) close(fd);
  return content;
}

// The whole drive but the folder the run works in, where tw2uupc's answer
// and swap files come and go.
std::map<std::string, Entry> Snapshot(const TempDrive& drive) {
  std::map<std::string, Entry> entries;
  const fs::path root = drive.Root();
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    if (relative == "WORK" || relative.starts_with("WORK/")) continue;
    struct stat st {};
    EXPECT_EQ(lstat(item.path().c_str(), &st), 0) << relative;
    Entry entry;
    entry.mode = st.st_mode;
    entry.mtime_ns =
        int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    entry.xattrs = Xattrs(item.path());
    if (item.is_regular_file()) {
      entry.atime_ns =
          int64_t{st.st_atim.tv_sec} * 1000000000 + st.st_atim.tv_nsec;
      entry.content = ReadKeepingAccessTime(item.path());
    }
    entries[relative] = entry;
  }
  return entries;
}

std::string TwDir(const std::string& program) {
  return program == "tw2fx" ? "TW=C:\\GATE" : "TW=C:\\UUGATE";
}

// The lines of a transcript, the summary last.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class DryRunTest : public ::testing::TestWithParam<std::string> {
 protected:
  DryRunTest() {
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run_.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directory(run_.Drive().Host("WORK"));
  }
  // Every file last read before it was written, so that any read that does
  // not leave the access time alone would change it.
  void AgeAccessTimes() {
    for (const auto& item :
         fs::recursive_directory_iterator(run_.Drive().Root())) {
      if (!item.is_regular_file()) continue;
      struct stat st {};
      ASSERT_EQ(stat(item.path().c_str(), &st), 0);
      const struct timespec times[2] = {
          {st.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
      ASSERT_EQ(utimensat(AT_FDCWD, item.path().c_str(), times, 0), 0);
    }
  }
  ConverterResult Run(const std::vector<std::string>& args) {
    return run_.Run(GetParam(), args, "WORK", {TwDir(GetParam())});
  }
  ConverterRun run_;
};

// The moves a real run made, as a dry run names them: "Would move" for
// "Moving", without the size and age.
std::vector<std::string> MovesOf(const std::string& transcript,
                                 const std::string& opening) {
  std::vector<std::string> moves;
  for (const std::string& message : StatusMessages(transcript)) {
    if (!message.starts_with(opening)) continue;
    std::string move = message.substr(opening.size());
    if (const std::size_t size = move.find(" ("); size != std::string::npos) {
      move.resize(size);
    }
    moves.push_back(move);
  }
  return moves;
}

TEST_P(DryRunTest, NamesEveryQueuedJobAndChangesNothing) {
  // One job's data file written three hours ago, the others just now.
  const std::string aged = GetParam() == "tw2fx"
                               ? "GATE/SPOOL/GWNODE/1A000123.DAT"
                               : "UUGATE/SPOOL/GWNODE/1A001234.DAT";
  const fs::path aged_path = run_.Drive().Host(aged);
  fs::last_write_time(aged_path, fs::file_time_type::clock::now() -
                                     std::chrono::hours(3) -
                                     std::chrono::minutes(10));
  AgeAccessTimes();
  const auto before = Snapshot(run_.Drive());
  std::vector<std::string> named;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n"}, {"--dry-run"}}) {
    SCOPED_TRACE(args[0]);
    const ConverterResult dry = Run(args);
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    // With no terminal to show the screen, standard output lists the lines
    // the transcript has.
    EXPECT_EQ(dry.out, dry.err);
    const std::vector<std::string> lines = Lines(dry.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              GetParam() == "tw2fx"
                  ? "Would move: 2 jobs in, 4 out; none would wait"
                  : "Would move: 2 jobs in, 2 out; none would wait");
    const std::vector<std::string> messages = StatusMessages(dry.err);
    ASSERT_EQ(messages.size(), lines.size() - 1) << dry.err;
    bool aged_told = false;
    for (const std::string& message : messages) {
      EXPECT_TRUE(message.starts_with("Would move ")) << message;
      EXPECT_TRUE(message.ends_with(" old)")) << message;
      if (message.find(fs::path(aged).filename().string()) !=
          std::string::npos) {
        aged_told = true;
        EXPECT_TRUE(message.ends_with(" (" +
                                      std::to_string(fs::file_size(aged_path)) +
                                      " bytes, 3 h old)"))
            << message;
      }
    }
    EXPECT_TRUE(aged_told) << dry.err;
    EXPECT_EQ(Snapshot(run_.Drive()), before);
    named = MovesOf(dry.err, "Would move ");
  }

  // Every file of the sample's queues is named, and the real run moves
  // just those, in that order.
  const ConverterResult real = Run({});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(MovesOf(real.err, "Moving "), named);
  EXPECT_EQ(named.size(), 10u);
  EXPECT_EQ(Lines(real.err).back(), GetParam() == "tw2fx"
                                        ? "Done: 2 jobs in, 4 out; none waits"
                                        : "Done: 2 jobs in, 2 out; none waits");
}

// The option stands before or after the mode word, which chooses the pass.
TEST_P(DryRunTest, TheModeWordChoosesThePass) {
  const auto before = Snapshot(run_.Drive());
  const std::string out = GetParam() == "tw2fx" ? "4" : "2";
  const struct {
    std::vector<std::string> args;
    std::string summary;
  } cases[] = {
      {{"-n", "SCAN"},
       "Would move: 0 jobs in, " + out + " out; none would wait"},
      {{"SCAN", "--dry-run"},
       "Would move: 0 jobs in, " + out + " out; none would wait"},
      {{"toss", "-n"}, "Would move: 2 jobs in, 0 out; none would wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ConverterResult dry = Run(c.args);
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(Lines(dry.err).back(), c.summary) << dry.err;
  }
  EXPECT_EQ(Snapshot(run_.Drive()), before);
}

// A place taken in the transport's folder: the dry run says which job would
// wait and why, the summary counts it, and the real run does the same.
TEST_P(DryRunTest, AJobThatWouldWaitIsToldWhy) {
  const bool fx = GetParam() == "tw2fx";
  if (!fx) GTEST_SKIP() << "tw2uupc's places come from UUPC_SYS.EXE";
  run_.Drive().WriteFile("FX/SPOOL/NEIGHBR/1A000123.DAT", "taken");
  const auto before = Snapshot(run_.Drive());
  const ConverterResult dry = Run({"-n"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  const std::string waits =
      "C:\\GATE\\SPOOL\\GWNODE\\1A000123.* waits: "
      "C:\\FX\\SPOOL\\NEIGHBR\\1A000123.DAT is taken";
  const std::vector<std::string> messages = StatusMessages(dry.err);
  EXPECT_NE(std::find(messages.begin(), messages.end(), waits), messages.end())
      << dry.err;
  EXPECT_EQ(Lines(dry.err).back(),
            "Would move: 2 jobs in, 3 out; 1 would wait (1 place taken)");
  EXPECT_EQ(Snapshot(run_.Drive()), before);

  const ConverterResult real = Run({});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(MovesOf(real.err, "Moving "), MovesOf(dry.err, "Would move "));
  EXPECT_EQ(Lines(real.err).back(),
            "Done: 2 jobs in, 3 out; 1 waits (1 place taken)");
}

// A read-only copy of a job's file in its place: the real run's move
// fails, and the dry run says so and why, ending with a real run's status.
TEST_P(DryRunTest, AMoveThatWouldFailIsToldWithItsStatus) {
  if (GetParam() != "tw2fx") GTEST_SKIP() << "one converter's case is enough";
  const fs::path copy = run_.Drive().Host("FX/SPOOL/NEIGHBR/1A000123.DAT");
  fs::copy_file(run_.Drive().Host("GATE/SPOOL/GWNODE/1A000123.DAT"), copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read |
                            fs::perms::others_read);
  const auto before = Snapshot(run_.Drive());
  const ConverterResult dry = Run({"SCAN", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 74) << dry.err;
  const std::vector<std::string> messages = StatusMessages(dry.err);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0],
            "Moving C:\\GATE\\SPOOL\\GWNODE\\1A000123.DAT as "
            "C:\\FX\\SPOOL\\NEIGHBR\\1A000123.DAT would fail: the target is "
            "read-only (error 5); it stays");
  EXPECT_EQ(Lines(dry.err).back(),
            "Would move: 0 jobs in, 3 out; 1 would wait (1 move failed)");
  EXPECT_EQ(Snapshot(run_.Drive()), before);

  const ConverterResult real = Run({"SCAN"});
  EXPECT_EQ(real.exit_code, 74) << real.err;
  EXPECT_EQ(Lines(real.err).back(),
            "Done: 0 jobs in, 3 out; 1 waits (1 move failed)");
}

// UUPC still holds a received execute file open: the dry run says that
// job would wait, and names the other.
TEST_P(DryRunTest, AFileHeldOpenIsTold) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  if (GetParam() != "tw2uupc") GTEST_SKIP() << "tw2uupc holds its files";
  const fs::path folder = run_.Drive().Host("UUPC/SPOOL/hubsys/X");
  fs::path held;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (held.empty() || entry.path() < held) held = entry.path();
  }
  const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto before = Snapshot(run_.Drive());
  const ConverterResult dry = Run({"TOSS", "-n"});
  close(fd);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  const std::vector<std::string> messages = StatusMessages(dry.err);
  ASSERT_EQ(messages.size(), 3u) << dry.err;
  EXPECT_EQ(messages[0], "C:\\UUPC\\SPOOL\\HUBSYS\\X\\" +
                             held.filename().string() +
                             " waits: it cannot be had alone; another "
                             "program may hold it open");
  EXPECT_EQ(Lines(dry.err).back(),
            "Would move: 1 job in, 0 out; 1 would wait (1 file held open)");
  EXPECT_EQ(Snapshot(run_.Drive()), before);
}

// A pair record an earlier run left: a dry run settles nothing, and says
// that a real run would first.
TEST_P(DryRunTest, AnEarlierRunsPairRecordIsToldNotSettled) {
  const std::string record = GetParam() == "tw2fx"
                                 ? "GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$"
                                 : "UUGATE/SPOOL/HUBSYS/PAIRMOVE.$$$";
  run_.Drive().WriteFile(record, "TW PAIRMOVE 2\r\n");
  const auto before = Snapshot(run_.Drive());
  const ConverterResult dry = Run({"-n"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.err.find("A real run first settles "), std::string::npos)
      << dry.err;
  EXPECT_EQ(Snapshot(run_.Drive()), before);
}

// A dry run that an I/O error ends leaves the tree as it was, an earlier
// run's unfinished command file included, which a real run would replace.
TEST_P(DryRunTest, AnErrorThatEndsItLeavesTheTreeAsItWas) {
  if (GetParam() != "tw2fx") GTEST_SKIP() << "tw2fx writes command files";
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  run_.Drive().WriteFile("FX/SPOOL/NEIGHBR/1A000123.$$$", "");
  const auto before = Snapshot(run_.Drive());
  ProgramRun program = run_.Prepare("tw2fx", {"-n", "SCAN"}, "WORK");
  program.env.push_back(TwDir("tw2fx"));
  std::vector<std::string> options =
      TraceFile(run_.Drive().Host("GATE/SPOOL/GWNODE/CB000007.CMD"));
  options.insert(options.end(), {"-e", "inject=close:error=EIO"});
  program.wrapper = Strace(options);
  const ConverterResult dry = run_.Run(program);
  EXPECT_EQ(dry.exit_code, 100) << dry.err;
  EXPECT_NE(
      dry.err.find("Would move C:\\GATE\\SPOOL\\GWNODE\\1A000123.CMD"),
      std::string::npos)
      << dry.err;
  EXPECT_EQ(Snapshot(run_.Drive()), before);
}

INSTANTIATE_TEST_SUITE_P(Converters, DryRunTest,
                         ::testing::Values("tw2fx", "tw2uupc"));

// A tree of the sample's jobs with something in the way, and the file a
// program holds open meanwhile ("" for none).
struct TreeCase {
  const char* name;
  const char* program;
  std::function<void(TempDrive&)> arrange;
  const char* held;
};

void PrintTo(const TreeCase& tree, std::ostream* out) { *out << tree.name; }

void Remove(TempDrive& drive, const std::string& relative) {
  fs::remove(drive.Host(relative));
}

const TreeCase kTrees[] = {
    // CB000007.DAT and DB000007.DAT both become 1B000007.DAT.
    {"FxSharedNames", "tw2fx",
     [](TempDrive& drive) {
       drive.WriteFile("GATE/SPOOL/GWNODE/CB000007.DAT", "the other 7\r\n");
     },
     ""},
    {"FxPlaceTaken", "tw2fx",
     [](TempDrive& drive) {
       drive.WriteFile("FX/SPOOL/NEIGHBR/1A000123.XQT", "taken");
     },
     ""},
    {"FxCommandFileHeld", "tw2fx", [](TempDrive&) {},
     "GATE/SPOOL/GWNODE/1A000123.CMD"},
    {"FxExecuteFileHeld", "tw2fx", [](TempDrive&) {},
     "FX/SPOOL/NEIGHBR/QB0001.X"},
    {"FxReadOnlyExecuteFile", "tw2fx",
     [](TempDrive& drive) {
       fs::permissions(drive.Host("FX/SPOOL/NEIGHBR/QB0002.X"),
                       fs::perms::owner_read | fs::perms::group_read);
     },
     ""},
    {"FxMissingDataFile", "tw2fx",
     [](TempDrive& drive) { Remove(drive, "FX/SPOOL/NEIGHBR/XB0001.D"); },
     ""},
    // Two execute files name one data file: the first job takes it.
    {"FxSharedDataFile", "tw2fx",
     [](TempDrive& drive) {
       drive.WriteFile("FX/SPOOL/NEIGHBR/QB0003.X",
                       "U uucp neighbr\r\nF D.neighbrB0002\r\n");
     },
     ""},
    {"FxForeignPairRecord", "tw2fx",
     [](TempDrive& drive) {
       drive.WriteFile("GATE/SPOOL/NEIGHBR/PAIRMOVE.$$$", "someone's\r\n");
     },
     ""},
    // Both execute files become D.gwnodeA00000r.
    {"UupcSharedNames", "tw2uupc",
     [](TempDrive& drive) {
       drive.WriteFile("UUGATE/SPOOL/GWNODE/1A000001.XQT",
                       "U uucp gwnode\r\nC rmail one\r\n");
       drive.WriteFile("UUGATE/SPOOL/GWNODE/1A000003.XQT",
                       "U uucp gwnode\r\nC rmail three\r\n");
     },
     ""},
    {"UupcExecuteFileHeld", "tw2uupc", [](TempDrive&) {},
     "UUPC/SPOOL/hubsys/X/3}j~$7&"},
    {"UupcMissingDataFile", "tw2uupc",
     [](TempDrive& drive) { Remove(drive, "UUPC/SPOOL/hubsys/D/3y-f!c7"); },
     ""},
    {"UupcSharedDataFile", "tw2uupc",
     [](TempDrive& drive) {
       drive.WriteFile("UUPC/SPOOL/hubsys/X/EXTRA.X",
                       "U uucp hubsys\r\nF D.hubsysB0017\r\n");
     },
     ""},
    {"UupcForeignPairRecord", "tw2uupc",
     [](TempDrive& drive) {
       drive.WriteFile("UUGATE/SPOOL/HUBSYS/PAIRMOVE.$$$", "someone's\r\n");
     },
     ""},
};

// A dry run's line as the real run says it: "Would move A as B (size)" is
// "Moving A as B", and its summary the real run's.
std::string AsRealRunSays(const std::string& line) {
  if (line.starts_with("Would move ")) {
    return "Moving " + line.substr(11, line.rfind(" (") - 11);
  }
  return line;
}

std::string RealSummaryOf(std::string summary) {
  for (const auto& [dry, real] :
       std::vector<std::pair<std::string, std::string>>{
           {"Would move: ", "Done: "},
           {": would move ", ": "},
           {"none would wait", "none waits"},
           {" 1 would wait ", " 1 waits "},
           {" would wait ", " wait "}}) {
    if (const std::size_t at = summary.find(dry); at != std::string::npos) {
      summary.replace(at, dry.size(), real);
    }
  }
  return summary;
}

class DryAgainstRealTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  DryAgainstRealTest() {
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run_.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directory(run_.Drive().Host("WORK"));
  }
  ConverterResult Run(const std::vector<std::string>& args) {
    return run_.Run(GetParam().program, args, "WORK",
                    {TwDir(GetParam().program)});
  }
  ConverterRun run_;
};

// The dry run is the real run's plan: the same moves in the same order,
// every job that waits named with the same line, the same counts and the
// same status, whatever stands in the way.
TEST_P(DryAgainstRealTest, TheDryRunSaysWhatTheRealRunDoes) {
  const TreeCase& tree = GetParam();
  tree.arrange(run_.Drive());
  int held = -1;
  if (*tree.held != '\0') {
    if (kPortablePosix) GTEST_SKIP() << kNoLeases;
    held = open(run_.Drive().Host(tree.held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
  }
  const auto before = Snapshot(run_.Drive());
  const ConverterResult dry = Run({"-n"});
  EXPECT_EQ(Snapshot(run_.Drive()), before);
  const ConverterResult real = Run({});
  if (held >= 0) close(held);

  EXPECT_EQ(dry.exit_code, real.exit_code) << dry.err << real.err;
  std::vector<std::string> planned;
  for (const std::string& message : StatusMessages(dry.err)) {
    planned.push_back(AsRealRunSays(message));
  }
  EXPECT_EQ(planned, StatusMessages(real.err)) << dry.err << real.err;
  const std::vector<std::string> dry_lines = Lines(dry.err);
  const std::vector<std::string> real_lines = Lines(real.err);
  ASSERT_FALSE(dry_lines.empty());
  ASSERT_FALSE(real_lines.empty());
  EXPECT_EQ(RealSummaryOf(dry_lines.back()), real_lines.back());
  // Something waited in every tree, and the summary counts it.
  EXPECT_EQ(real_lines.back().find("none waits"), std::string::npos)
      << real.err;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, DryAgainstRealTest, ::testing::ValuesIn(kTrees),
    [](const ::testing::TestParamInfo<TreeCase>& tree) {
      return std::string(tree.param.name);
    });

// A dry run of the sample's tree, for the listing's tests.
class DryRunListingTest : public ::testing::Test {
 protected:
  DryRunListingTest() {
    fs::copy(
        fs::path(TW_SOURCE_DIR) / "sample" / "tree", run_.Drive().Root(),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directory(run_.Drive().Host("WORK"));
  }
  ProgramRun Prepare(const std::vector<std::string>& args) {
    ProgramRun program = run_.Prepare("tw2fx", args, "WORK");
    program.env.push_back(TwDir("tw2fx"));
    return program;
  }
  // Runs the program with its standard output (and, with `both`, its
  // standard error) sent on as `shell_tail` says, "> FILE" or "| cat >
  // FILE", into the file Listed reads.
  static std::vector<std::string> Sending(const std::string& shell_tail) {
    return {"/bin/sh", "-c", "\"$@\" " + shell_tail, "sh"};
  }
  std::string ListingPath() { return run_.Drive().Root() + ".listing"; }
  std::string Listed() {
    return ReadKeepingAccessTime(fs::path(ListingPath()));
  }
  ConverterRun run_;
};

constexpr char kSampleSummary[] =
    "Would move: 2 jobs in, 4 out; none would wait";

// On a terminal the screen is drawn as ever; a pipe on standard output gets
// the listing all the same, and standard output that is the terminal gets
// none (the screen shows it).
TEST_F(DryRunListingTest, APipeGetsTheListingWhileTheTerminalShowsTheScreen) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  ProgramRun piped = Prepare({"-n"});
  piped.wrapper = Sending("| /bin/cat > " + ListingPath());
  const TerminalRun on_terminal = RunOnTerminal(piped, 80, 25);
  EXPECT_EQ(on_terminal.exit_code, 0) << on_terminal.drawn;
  EXPECT_NE(on_terminal.drawn.find("09:05:03  Would move C:\\GATE\\SPOOL\\"),
            std::string::npos);
  const std::vector<std::string> lines = Lines(Listed());
  ASSERT_EQ(lines.size(), 11u) << Listed();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("09:05:03  Would move ")) << lines[i];
  }
  EXPECT_EQ(lines.back(), kSampleSummary);

  const TerminalRun alone = RunOnTerminal(Prepare({"-n"}), 80, 25);
  EXPECT_EQ(alone.exit_code, 0);
  EXPECT_NE(alone.drawn.find("09:05:03  Would move C:\\GATE\\SPOOL\\"),
            std::string::npos);
  EXPECT_EQ(alone.drawn.find(kSampleSummary), std::string::npos)
      << alone.drawn;
}

// Where standard output and the transcript are one stream (cron's mail of
// "2>&1"), each line comes once.
TEST_F(DryRunListingTest, OneStreamForBothHoldsEachLineOnce) {
  ProgramRun program = Prepare({"-n"});
  program.wrapper = Sending("> " + ListingPath() + " 2>&1");
  const ProgramResult result = RunProgram(program);
  EXPECT_EQ(result.exit_code, 0);
  const std::vector<std::string> lines = Lines(Listed());
  EXPECT_EQ(lines.size(), 11u) << Listed();
  EXPECT_EQ(lines.back(), kSampleSummary);
}

// One JSON object a job, as jq reads it: every job of the sample, the one
// that waits with its reason and line, each file with its size.
TEST_F(DryRunListingTest, JsonNamesEachJobAndWhyOneWaits) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  run_.Drive().WriteFile("GATE/SPOOL/GWNODE/CB000007.DAT", "seven\r\n");
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    ProgramRun program = Prepare({"--json", "-n", "SCAN"});
    std::string json;
    if (terminal) {
      // Once the screen is done, below it.
      const TerminalRun drawn = RunOnTerminal(program, 80, 25);
      EXPECT_EQ(drawn.exit_code, 0);
      const std::size_t at = drawn.drawn.find("{\"program\"");
      ASSERT_NE(at, std::string::npos) << drawn.drawn;
      json = drawn.drawn.substr(at);
      std::erase(json, '\r');
    } else {
      const ProgramResult result = RunProgram(program);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      json = result.out;
    }
    const std::string in = ListingPath();
    {
      std::ofstream(in, std::ios::binary) << json;
    }
    const std::string query =
        "jq -r '[.program, .gateway_folder, .system, .pass, .state, .reason "
        "// \"-\", .line // \"-\", ([.files[] | \"\\(.source)>\\(.target) "
        "\\(.size)\"] | join(\" \"))] | join(\"|\")' " +
        in + " > " + in + ".out";
    ASSERT_EQ(std::system(query.c_str()), 0) << json;
    const std::string gate = "C:\\GATE\\SPOOL\\GWNODE\\";
    const std::string fx = "C:\\FX\\SPOOL\\NEIGHBR\\";
    const std::string head = "tw2fx|" + gate + "|neighbr|outbound|";
    EXPECT_EQ(Lines(ReadKeepingAccessTime(fs::path(in + ".out"))),
              (std::vector<std::string>{
                  head + "would move|-|-|" + gate + "1A000123.DAT>" + fx +
                      "1A000123.DAT 314 " + gate + "1A000123.XQT>" + fx +
                      "1A000123.XQT 64 " + gate + "1A000123.CMD>" + fx +
                      "1A000123.CMD 114",
                  head + "would move|-|-|" + gate + "CB000007.DAT>" + fx +
                      "1B000007.DAT 7 " + gate + "CB000007.CMD>" + fx +
                      "1B000007.CMD 114",
                  head + "waits|place taken|" + gate + "DB000007.* waits: " +
                      fx + "1B000007.DAT is taken|" + gate + "DB000007.DAT>" +
                      fx + "1B000007.DAT 304",
                  head + "would move|-|-|" + gate + "XB000007.XQT>" + fx +
                      "1B000007.XQT 62",
              }))
        << json;
  }
}

// --json lists a dry run; without -n it is refused and nothing runs.
TEST_F(DryRunListingTest, JsonWithoutADryRunIsRefused) {
  const auto before = Snapshot(run_.Drive());
  const ProgramResult result = RunProgram(Prepare({"--json"}));
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "tw2fx: --json lists what a dry run would do; give -n too\n"
            "Try --help\n");
  EXPECT_EQ(Snapshot(run_.Drive()), before);
}

}  // namespace
