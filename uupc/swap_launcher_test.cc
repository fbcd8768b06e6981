#include "uupc/swap_launcher.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/gateway_config.h"
#include "platform/arena.h"
#include "platform/command_tail.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"
#include "platform/expanded_memory.h"
#include "tests/temp_drive.h"

namespace {

constexpr std::size_t kArenaCapacity = 1u << 20;
// A refused launch must leave both codes as they were, so they start at values that a child that
// ran, or failed to start, does not give in these tests.
constexpr uint8_t kUntouchedError = 0xEE;
constexpr uint16_t kUntouchedExit = 0xEEEE;
constexpr uint8_t kHiddenSystem = dos::kHidden | dos::kSystem;

// Working state of the kind the program keeps in the arena, large enough
// that the image spans several expanded-memory pages and file pieces.
struct WorkingState {
  ConfigValues config;
  FullName dirs[4];
  WorkText line;
  // More than three file pieces of 32,768 bytes (98,304 together), so the image needs at least
  // four.
  unsigned char pattern[100'000];
};

// Stays valid across a swapped launch, because SwapRun reads the image back to the same arena
// address it was saved from.
WorkingState* working = nullptr;

// The launcher's state first, then the working state, placed once per
// process and filled anew for each test.
void PlaceImage() {
  ASSERT_EQ(dos::ArenaReserve(kArenaCapacity), 0);
  SwapStartUp();
  if (working == nullptr) working = dos::ArenaNew<WorkingState>();
  ASSERT_NE(working, nullptr);
  working->config.swap_dir = FullName("C:\\SWAP\\");
  working->config.remote_system_name = WorkText("hubsys");
  working->dirs[0] = FullName("C:\\GATE\\SPOOL\\HUBSYS\\");
  working->dirs[3] = FullName("C:\\UUPC\\SPOOL\\HUBSYS\\X\\");
  working->line = WorkText("F D.hubsysB0017 D.hubsysB0017");
  uint32_t seed = 12345;
  for (unsigned char& byte : working->pattern) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 16);
  }
}

// Copies the raw bytes, padding included, into memory outside the arena, where the copy is not
// swapped out with the original.
std::vector<unsigned char> Snapshot() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(working);
  return {bytes, bytes + sizeof(WorkingState)};
}

// Offsets at which the working state differs from `before`.
std::vector<std::size_t> Differences(const std::vector<unsigned char>& before) {
  const std::vector<unsigned char> now = Snapshot();
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != before[i]) offsets.push_back(i);
  }
  // Offsets rather than a yes or no, so that a failed comparison prints where the state was
  // damaged.
  return offsets;
}

int64_t ImageSize() { return static_cast<int64_t>(dos::ArenaUsed()); }
// The swap file holds a header before the image.
int64_t SwapFileSize() { return ImageSize() + kSwapHeaderBytes; }

// Rounds up as ReserveEms does: with pages of 16,384 bytes, 100,000 bytes would take (100,000 +
// 16,383) / 16,384 = 7 pages.
uint16_t ImagePages() {
  return static_cast<uint16_t>((ImageSize() + dos::kEmsPageSize - 1) /
                               dos::kEmsPageSize);
}

// Needs TWEMS_PAGES to be set: without a driver the query itself would fail the test.
uint16_t FreeEmsPages() {
  uint16_t free_pages = 0;
  uint16_t total = 0;
  EXPECT_EQ(dos::EmsPageCounts(&free_pages, &total), dos::kEmsOk);
  return free_pages;
}

std::string Hex(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "%02x", value);
  return text;
}

struct Launch {
  bool ran = false;
  uint8_t error_code = kUntouchedError;
  uint16_t exit_code = kUntouchedExit;
  std::vector<std::string> report;  // empty when the child did not run

  // The rest of the first report line that starts with `key` and a space.
  std::string Line(const std::string& key) const {
    // The space after the key keeps a longer word with the same beginning from matching. A line
    // that is the bare key gives an empty value, which is kept apart from "(missing)", the result
    // when no line matches.
    for (const std::string& line : report) {
      if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
      if (line == key) return "";
    }
    return "(missing)";
  }
  std::vector<std::string> Args() const {
    std::vector<std::string> args;
    for (const std::string& line : report) {
      if (line.rfind("ARG ", 0) == 0) args.push_back(line.substr(4));
    }
    return args;
  }
};

class SwapLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlaceImage();
    // Environment settings outlive a test within one process, so those an earlier test may have
    // left are removed before this one sets its own.
    for (const char* name :
         {"TWEMS_PAGES", "TWEMS_FAIL_MAP", "TWEMS_NO_FRAME", "TWDISKFREE",
          "TWKID_EXIT", "TWKID_SHORTEN", "TWKID_FLIP", "TWKID_LIMIT_DATA"}) {
      unsetenv(name);
    }
    setenv("TWDRIVE_P", TW_BIN_DIR, 1);
    setenv("TWKID_REPORT", "C:\\KID.TXT", 1);
    setenv("TWKID_SWAPDIR", "C:\\SWAP\\", 1);
    // The arena's address goes to the child as bare hex digits, without "0x"; it can be asked for
    // only after PlaceImage has reserved the arena.
    std::ostringstream where;
    where << std::hex << reinterpret_cast<uintptr_t>(dos::ArenaBase());
    setenv("TWKID_ARENA", where.str().c_str(), 1);
    c_.MakeDir("WORK");
    c_.MakeDir("SWAP");
    c_.ChangeDir("WORK");
    // Taken last, when the working state has its final contents; Differences compares against this
    // copy.
    before_ = Snapshot();
  }

  Launch Exec(bool swap, bool use_ems, std::string_view swap_dir,
              std::string_view program, std::string_view tail) {
    // A report left by an earlier launch would make a child that never ran look as if it had.
    std::filesystem::remove(c_.Host("KID.TXT"));
    Launch launch;
    launch.ran = SwapExec(swap, use_ems, swap_dir, program, tail,
                          launch.error_code, launch.exit_code);
    if (c_.Exists("KID.TXT")) {
      std::istringstream in(c_.ReadFile("KID.TXT"));
      std::string line;
      while (std::getline(in, line)) {
        // getline stops at the line feed and leaves the carriage return of a DOS line end in
        // place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        launch.report.push_back(line);
      }
    }
    return launch;
  }
  // COMMAND.COM /C TESTKID.EXE with `args`, swapped.
  Launch RunKid(bool use_ems, std::string_view swap_dir,
                std::string_view args = "") {
    return Exec(true, use_ems, swap_dir, "P:\\COMMAND.COM",
                Concat("/C P:\\TESTKID.EXE ", args));
  }

  // What the child saw of the swap file: "size attributes".
  static std::string SwapFileOf(int64_t size) {
    // The archive bit comes on top of the hidden and system bits that SwapSetup asks for.
    return std::to_string(size) + " " + Hex(kHiddenSystem | dos::kArchive);
  }

  // The child ran while the image was out and the arena's memory the
  // host's, and the working state came back as it was.
  void ExpectRanSwapped(const Launch& launch) const {
    EXPECT_TRUE(launch.ran);
    EXPECT_EQ(launch.error_code, 0);
    EXPECT_EQ(launch.exit_code, 0);
    // In the notation of Linux memory maps "---p" is a private range without read, write or
    // execute access: the addresses are still set aside, but the memory behind them has been given
    // up.
    EXPECT_EQ(launch.Line("ARENA"), "---p 0");
    EXPECT_EQ(Differences(before_), std::vector<std::size_t>());
  }

  TempDrive c_{'C'};
  std::vector<unsigned char> before_;  // the working state at the start
};

TEST_F(SwapLauncherTest, UseEmsFalseTakesTheFileEvenWithExpandedMemory) {
  setenv("TWEMS_PAGES", "64", 1);
  const Launch launch = RunKid(false, "C:\\SWAP\\");
  ExpectRanSwapped(launch);
  EXPECT_EQ(launch.Line("SWAP"), SwapFileOf(SwapFileSize()));
  EXPECT_EQ(c_.List("SWAP"), std::vector<std::string>());
  EXPECT_EQ(FreeEmsPages(), 64);
}

TEST_F(SwapLauncherTest, ExpandedMemoryIsPreferredAndLeavesNothingBehind) {
  setenv("TWEMS_PAGES", "64", 1);
  const Launch launch = RunKid(true, "C:\\SWAP\\");
  ExpectRanSwapped(launch);
  // A bare NOSWAP line means that the child looked in the swap folder and found no swap file there
  // while it ran.
  EXPECT_EQ(launch.Line("NOSWAP"), "");
  EXPECT_EQ(c_.List("SWAP"), std::vector<std::string>());
  EXPECT_EQ(FreeEmsPages(), 64);
}

TEST_F(SwapLauncherTest, WithoutUsableExpandedMemoryTheFileIsTaken) {
  struct Case {
    const char* name;
    std::string pages;  // empty: no driver
    bool no_frame;
  };
  // Each case stops expanded memory at a later step: opening the device, allocating the pages,
  // then getting the page frame. In the last one the pages are already allocated, so the free
  // count below also proves that ReserveEms gave them back before turning to the file.
  const Case cases[] = {
      {"no driver", "", false},
      {"one page too few", std::to_string(ImagePages() - 1), false},
      {"no page frame", "64", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pages.empty()) {
      unsetenv("TWEMS_PAGES");
    } else {
      setenv("TWEMS_PAGES", c.pages.c_str(), 1);
    }
    if (c.no_frame) setenv("TWEMS_NO_FRAME", "1", 1);
    const Launch launch = RunKid(true, "C:\\SWAP\\");
    ExpectRanSwapped(launch);
    EXPECT_EQ(launch.Line("SWAP"), SwapFileOf(SwapFileSize()));
    EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));
    if (!c.pages.empty()) {
      EXPECT_EQ(FreeEmsPages(), std::stoi(c.pages));
    }
  }
}

TEST_F(SwapLauncherTest, TheSwapFileGoesWhereSwapDirSaysOrElseTheCurrentDir) {
  c_.MakeDir("SPOOL/TEMP");
  struct Case {
    const char* swap_dir;
    const char* seen_in;  // where the child looks
  };
  // The second folder lacks its closing backslash, which SwapExec adds. The third does not exist,
  // so the swap file goes to the current folder, C:\WORK, which is also where the child runs and
  // looks.
  const Case cases[] = {
      {"C:\\SPOOL\\TEMP\\", "C:\\SPOOL\\TEMP\\"},
      {"c:\\spool\\temp", "C:\\SPOOL\\TEMP\\"},
      {"C:\\NO\\SUCH\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swap_dir);
    setenv("TWKID_SWAPDIR", c.seen_in, 1);
    const Launch launch = RunKid(false, c.swap_dir);
    ExpectRanSwapped(launch);
    EXPECT_EQ(launch.Line("SWAP"), SwapFileOf(SwapFileSize()));
    EXPECT_EQ(launch.Line("CWD"), "C:\\WORK");
    EXPECT_EQ(c_.List("WORK"), std::vector<std::string>());
    EXPECT_EQ(c_.List("SPOOL/TEMP"), std::vector<std::string>());
  }
}

TEST_F(SwapLauncherTest, FreeSpaceMustExceedTheSwapFile) {
  // Free space equal to header and image is still refused: an image of 100,000 bytes is turned
  // away at 100,032 free bytes and accepted at 100,033. The space is checked before the file is
  // touched, so a refusal creates nothing.
  setenv("TWDISKFREE", std::to_string(SwapFileSize()).c_str(), 1);
  const Launch refused = RunKid(false, "C:\\SWAP\\");
  EXPECT_FALSE(refused.ran);
  EXPECT_TRUE(refused.report.empty());
  EXPECT_EQ(refused.error_code, kUntouchedError);
  EXPECT_EQ(refused.exit_code, kUntouchedExit);
  EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));

  setenv("TWDISKFREE", std::to_string(SwapFileSize() + 1).c_str(), 1);
  ExpectRanSwapped(RunKid(false, "C:\\SWAP\\"));
}

// D: is /proc, which has no free space at all; C: has room for the image.
TEST_F(SwapLauncherTest, TheFreeSpaceIsTheSwapDrivesOwn) {
  TempDrive d('D');
  setenv("TWDRIVE_D", "/proc", 1);
  // Drives are counted from 1 for A, so 4 is D and 3 is C.
  ASSERT_EQ(dos::DiskFreeBytes(4), 0);
  ASSERT_GT(dos::DiskFreeBytes(3), ImageSize());

  const Launch on_d = RunKid(false, "D:\\");
  EXPECT_FALSE(on_d.ran);
  EXPECT_TRUE(on_d.report.empty());

  ASSERT_EQ(chdir("/proc"), 0);
  ASSERT_EQ(dos::CurrentDrive(), 'D');
  EXPECT_FALSE(RunKid(false, "").ran);
  const Launch on_c = RunKid(false, "C:\\SWAP\\");
  c_.ChangeDir("WORK");
  ExpectRanSwapped(on_c);
  EXPECT_EQ(on_c.Line("SWAP"), SwapFileOf(SwapFileSize()));
}

TEST_F(SwapLauncherTest, AnOrdinarySwapFileIsEmptiedAndUsedAReadOnlyOneStops) {
  c_.WriteFile("SWAP/SWAP.$$$", "left from before");
  const Launch reused = RunKid(false, "C:\\SWAP\\");
  ExpectRanSwapped(reused);
  EXPECT_EQ(reused.Line("SWAP"), SwapFileOf(SwapFileSize()));
  EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));

  c_.WriteFile("SWAP/SWAP.$$$", "read-only");
  // Taking over a read-only file fails, so SwapSetup returns false before anything is written and
  // the old contents stay.
  ASSERT_EQ(dos::SetAttributes("C:\\SWAP\\SWAP.$$$", dos::kReadOnly), 0);
  const Launch refused = RunKid(false, "C:\\SWAP\\");
  EXPECT_FALSE(refused.ran);
  EXPECT_TRUE(refused.report.empty());
  EXPECT_EQ(refused.error_code, kUntouchedError);
  EXPECT_EQ(refused.exit_code, kUntouchedExit);
  EXPECT_EQ(c_.ReadFile("SWAP/SWAP.$$$"), "read-only");
}

TEST_F(SwapLauncherTest, ASwapDirTooLongForTheNameIsRefused) {
  // 13 characters around the long level: "C:\", "\SWAPDIR1\".
  const std::string fits(58, 'L');
  const std::string too_long(59, 'L');
  c_.MakeDir(fits + "/SWAPDIR1");
  c_.MakeDir(too_long + "/SWAPDIR1");
  const std::string dir_fits = "C:\\" + fits + "\\SWAPDIR1\\";
  const std::string dir_too_long = "C:\\" + too_long + "\\SWAPDIR1\\";
  // 3 + 58 + 10 characters make a folder of 71, and the 8 of SWAP.$$$ bring the full name to 79.
  // One more L makes 80, which SwapSetup refuses rather than cut, since a cut name would be
  // another file's.
  ASSERT_EQ(dir_fits.size() + 8, 79u);

  setenv("TWKID_SWAPDIR", dir_fits.c_str(), 1);
  const Launch fitting = RunKid(false, dir_fits);
  ExpectRanSwapped(fitting);
  EXPECT_EQ(fitting.Line("SWAP"), SwapFileOf(SwapFileSize()));

  const Launch refused = RunKid(false, dir_too_long);
  EXPECT_FALSE(refused.ran);
  EXPECT_TRUE(refused.report.empty());
  EXPECT_EQ(c_.List(too_long + "/SWAPDIR1"), std::vector<std::string>());
  EXPECT_EQ(c_.List("WORK"), std::vector<std::string>());
}

TEST_F(SwapLauncherTest, TheChildGetsTheFirst126CharactersOfTheTail) {
  std::string tail = "/C P:\\TESTKID.EXE";
  // The start is 17 characters long, word0 to word9 bring it to 77 and word10 to word16 to 126.
  // The four characters kept after that, " wor", would reach the child as one more argument if the
  // tail were passed whole.
  for (int i = 0; tail.size() < 130; ++i) tail += " word" + std::to_string(i);
  tail.resize(130);
  auto child_words = [](std::string_view whole) {
    std::vector<std::string> words = dos::SplitCommandTail(whole);
    // Drops "/C" and the program name, which are for COMMAND.COM and not among the child's own
    // arguments.
    words.erase(words.begin(), words.begin() + 2);
    return words;
  };
  const std::vector<std::string> expected = child_words(tail.substr(0, 126));
  // The cut falls inside a word, so a tail passed whole would show.
  ASSERT_NE(expected, child_words(tail));
  for (const bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "swapped" : "not swapped");
    const Launch launch =
        Exec(swap, false, "C:\\SWAP\\", "P:\\COMMAND.COM", tail);
    EXPECT_TRUE(launch.ran);
    EXPECT_EQ(launch.Args(), expected);
  }
}

// The two codes must not be mixed up: 3 is also the DOS error for a path not found, but here the
// child did start, so error_code stays 0.
TEST_F(SwapLauncherTest, ExitCodeThreeIsARunThatEndedWithThree) {
  setenv("TWKID_EXIT", "3", 1);
  for (const bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "swapped" : "not swapped");
    const Launch launch = Exec(swap, false, "C:\\SWAP\\", "P:\\COMMAND.COM",
                               "/C P:\\TESTKID.EXE one two");
    EXPECT_TRUE(launch.ran);
    EXPECT_EQ(launch.error_code, 0);
    EXPECT_EQ(launch.exit_code, 3);
    EXPECT_EQ(launch.Args(), (std::vector<std::string>{"one", "two"}));
  }
}

TEST_F(SwapLauncherTest, AMissingProgramIsReportedAndTheRunGoesOn) {
  setenv("TWEMS_PAGES", "64", 1);
  for (const bool use_ems : {true, false}) {
    SCOPED_TRACE(use_ems ? "expanded memory" : "swap file");
    const Launch missing =
        Exec(true, use_ems, "C:\\SWAP\\", "P:\\NOSUCH.COM", "/C whatever");
    EXPECT_FALSE(missing.ran);
    // DOS error 2, file not found. It is known only after the image has gone out, so the image
    // must be brought home and the room released on this path too.
    EXPECT_EQ(missing.error_code, 2);
    EXPECT_TRUE(missing.report.empty());
    EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));
    EXPECT_EQ(FreeEmsPages(), 64);
    EXPECT_EQ(Differences(before_), std::vector<std::size_t>());
    // Works only if the failed launch released its room, as SwapSetup refuses while anything is
    // held.
    ExpectRanSwapped(RunKid(use_ems, "C:\\SWAP\\"));
  }
}

// The program path is cut to 63 characters when swapping and to 79 when
// not; a cut path names a file that is not there.
TEST_F(SwapLauncherTest, TheProgramPathIsCutTo63SwappedAnd79Not) {
  struct Case {
    bool swap;
    std::size_t length;
    bool runs;
  };
  // 63 is the capacity of the work area's program path, 79 that of a full name. One character more
  // loses the final M, and COMMAND.CO does not exist, hence error 2.
  const Case cases[] = {
      {true, 63, true},
      {true, 64, false},
      {false, 79, true},
      {false, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.swap ? " swapped" : ""));
    // "C:\" + level + "\COMMAND.COM"
    const std::string level(c.length - 15, 'B');
    // A link to the program folder lets a path of whatever length is needed reach the same
    // COMMAND.COM.
    std::filesystem::create_directory_symlink(TW_BIN_DIR, c_.Host(level));
    const std::string program = "C:\\" + level + "\\COMMAND.COM";
    ASSERT_EQ(program.size(), c.length);
    const Launch launch =
        Exec(c.swap, false, "C:\\SWAP\\", program, "/C P:\\TESTKID.EXE");
    EXPECT_EQ(launch.ran, c.runs);
    EXPECT_EQ(launch.error_code, c.runs ? 0 : 2);
  }
}

TEST_F(SwapLauncherTest, TheStateComesBackWholeLaunchAfterLaunch) {
  setenv("TWEMS_PAGES", "64", 1);
  for (int i = 0; i < 50; ++i) {
    const bool use_ems = i % 2 == 0;
    // The launch's number is both exit code and argument, so a result carried over from an earlier
    // launch would show.
    setenv("TWKID_EXIT", std::to_string(i).c_str(), 1);
    const Launch launch = RunKid(use_ems, "C:\\SWAP\\", std::to_string(i));
    ASSERT_TRUE(launch.ran) << i;
    ASSERT_EQ(launch.exit_code, i);
    ASSERT_EQ(launch.Args(), std::vector<std::string>{std::to_string(i)});
    ASSERT_EQ(Differences(before_), std::vector<std::size_t>()) << i;
  }
  EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));
  EXPECT_EQ(FreeEmsPages(), 64);
}

// The image is read back from the file, and only as it was written: a byte
// changed while it is out, in the image or in the header that names the
// launch and holds the image's checksum, ends the program at 254 before
// the image is used, the swap file staying behind.
TEST_F(SwapLauncherTest, AnImageChangedWhileOutEndsAt254) {
  // Distance of the changed byte from the start of the image. It lies beyond the first two file
  // pieces (65,536 bytes), so the checksum has to carry over from piece to piece to notice it.
  const std::size_t in_image =
      static_cast<std::size_t>(reinterpret_cast<unsigned char*>(working) -
                               dos::ArenaBase()) +
      offsetof(WorkingState, pattern) + 70'000;
  const struct {
    const char* what;
    std::size_t offset;  // in the swap file
  } cases[] = {
      {"mark", 0},
      {"image size", 8},
      {"process", 12},
      {"launch token", 16},
      {"checksum", 24},
      {"image", kSwapHeaderBytes + in_image},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("TWKID_FLIP", std::to_string(c.offset).c_str(), 1);
    uint8_t error_code = 0;
    uint16_t exit_code = 0;
    // The added exit procedure would print if the chain ran, and "^$" demands an empty error
    // output: TerminateNow must skip the chain, since the state the hook would use lies in the
    // image that was not accepted.
    EXPECT_EXIT(
        {
          dos::AddExitProc([] { fputs("the chain ran", stderr); });
          SwapExec(true, false, "C:\\SWAP\\", "P:\\COMMAND.COM",
                   "/C P:\\TESTKID.EXE", error_code, exit_code);
        },
        ::testing::ExitedWithCode(254), "^$");
    EXPECT_TRUE(c_.Exists("SWAP/SWAP.$$$"));
    // The skipped hook left the file there; the next case starts without it.
    std::filesystem::remove(c_.Host("SWAP/SWAP.$$$"));
  }
}

TEST_F(SwapLauncherTest, SetupRefusesWhileHeldAndTheExitHookCleansUp) {
  ASSERT_TRUE(SwapSetup("C:\\SWAP\\SWAP.$$$"));
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\SWAP\\SWAP.$$$", &attr), 0);
  EXPECT_EQ(attr & kHiddenSystem, kHiddenSystem);
  EXPECT_FALSE(SwapSetup("C:\\SWAP\\SWAP.$$$"));
  // The program ends while the file is held: the hook still removes it.
  EXPECT_EXIT(dos::Terminate(0), ::testing::ExitedWithCode(0), "");
  // The process that ended was a copy, but the disk is shared, so the file is gone while this
  // process still counts it as held. SwapShutdown ignores the failed erase and clears the mark,
  // without which the next SwapSetup would be refused.
  EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));
  SwapShutdown();
  EXPECT_TRUE(SwapSetup("C:\\SWAP\\SWAP.$$$"));
  SwapShutdown();
  EXPECT_FALSE(c_.Exists("SWAP/SWAP.$$$"));
}

// The host refuses the arena's memory back: a private writable page more
// than the data limit allows.
TEST_F(SwapLauncherTest, MemoryThatCannotBeTakenBackEndsAt255) {
  setenv("TWKID_LIMIT_DATA", "1", 1);
  uint8_t error_code = 0;
  uint16_t exit_code = 0;
  EXPECT_EXIT(
      {
        dos::AddExitProc([] { fputs("the chain ran", stderr); });
        SwapExec(true, false, "C:\\SWAP\\", "P:\\COMMAND.COM",
                 "/C P:\\TESTKID.EXE", error_code, exit_code);
      },
      ::testing::ExitedWithCode(255), "^$");
  // The process ends before SwapShutdown, so the file with the image remains.
  EXPECT_TRUE(c_.Exists("SWAP/SWAP.$$$"));
}

TEST_F(SwapLauncherTest, AShortenedSwapFileEndsAt254AndStaysHidden) {
  setenv("TWKID_SHORTEN", "1", 1);
  uint8_t error_code = 0;
  uint16_t exit_code = 0;
  EXPECT_EXIT(SwapExec(true, false, "C:\\SWAP\\", "P:\\COMMAND.COM",
                       "/C P:\\TESTKID.EXE", error_code, exit_code),
              ::testing::ExitedWithCode(254), "^$");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttributes("C:\\SWAP\\SWAP.$$$", &attr), 0);
  EXPECT_EQ(attr & kHiddenSystem, kHiddenSystem);
  // Half the file still contains the whole header, so the header check passes and it is a short
  // read of the image that ends the run.
  EXPECT_EQ(std::filesystem::file_size(c_.Host("SWAP/SWAP.$$$")),
            static_cast<uintmax_t>(SwapFileSize() / 2));
}

// The count of map calls belongs to the process, so these run in processes
// of their own, where this test's calls are the only ones.
class SwapLauncherMapTest : public SwapLauncherTest {
 protected:
  void SetUp() override {
    // Comes first because it removes TWEMS_PAGES, which is set again below.
    SwapLauncherTest::SetUp();
    // In this style the test program is started afresh for the death test, so its count of map
    // calls begins at zero.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TWEMS_PAGES", "64", 1);
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(SwapLauncherMapTest, AMapFailureOnTheWayBackEndsAt253) {
  // Saving maps each page once, so with 7 pages calls 1 to 7 succeed and call 8, the first of
  // RestoreFromEms, fails.
  setenv("TWEMS_FAIL_MAP", std::to_string(ImagePages() + 1).c_str(), 1);
  uint8_t error_code = 0;
  uint16_t exit_code = 0;
  EXPECT_EXIT(
      {
        dos::AddExitProc([] { fputs("the chain ran", stderr); });
        SwapExec(true, true, "C:\\SWAP\\", "P:\\COMMAND.COM",
                 "/C P:\\TESTKID.EXE", error_code, exit_code);
      },
      ::testing::ExitedWithCode(253), "^$");
}

TEST_F(SwapLauncherMapTest, AMapFailureOnTheWayOutRunsNoChild) {
  // The second page fails while the image is being saved. No swap file was reserved to fall back
  // on, so SwapRun returns 1 with the arena never released, and SwapExec still gives the pages
  // back.
  setenv("TWEMS_FAIL_MAP", "2", 1);
  // The launch happens in another process, so its results are passed out as text on the error
  // output and matched there.
  EXPECT_EXIT(
      {
        const Launch launch = RunKid(true, "C:\\SWAP\\");
        fprintf(stderr, "ran %d error %d report %zu free %d same %d",
                launch.ran, launch.error_code, launch.report.size(),
                FreeEmsPages(), Differences(before_).empty());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^ran 0 error 1 report 0 free 64 same 1$");
}

}  // namespace
