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
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/converter_run.h"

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
    EXPECT_EQ(dry.out, "");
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

INSTANTIATE_TEST_SUITE_P(Converters, DryRunTest,
                         ::testing::Values("tw2fx", "tw2uupc"));

}  // namespace
