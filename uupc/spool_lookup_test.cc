#include "uupc/spool_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/dos_console.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"
#include "tests/program_runner.h"
#include "tests/temp_drive.h"
#include "uupc/swap_launcher.h"
#include "uupc/uupc_frame.h"

namespace {

using Words = std::vector<std::string>;

TEST(SpoolNameArgumentsTest, LowerCasesTheWholeSystemNames) {
  GatewayConfig record;
  SetConfigText(record, kLocalSystemNameField, "GwNode.Example");
  SetConfigText(record, kRemoteSystemNameField, "HUBSYS");
  EXPECT_EQ(SpoolNameArguments(DecodeConfig(record), "D.hubsysB0017 extra"),
            "2 gwnode.example hubsys nulo D.hubsysB0017 extra");
}

// The fixed part, "/C C:\BIN\UUPC_SYS.EXE ", has 23 characters, so 103 more fill the limit of 126
// exactly and one more is refused.
TEST(SpoolNameCommandTailTest, RefusesATailTheChildWouldGetCut) {
  const std::string program = "C:\\BIN\\UUPC_SYS.EXE";
  const std::string fixed = "/C " + program + " ";
  const std::string fits(kCommandTailChars - fixed.size(), 'x');
  FullPath tail("unchanged");
  ASSERT_TRUE(SpoolNameCommandTail(program, fits, tail));
  EXPECT_EQ(tail.View(), fixed + fits);
  EXPECT_EQ(tail.Size(), kCommandTailChars);

  // Reset because the accepted call above has set it; a refusal must leave the caller's text as it
  // was.
  tail = FullPath("unchanged");
  EXPECT_FALSE(SpoolNameCommandTail(program, fits + "y", tail));
  EXPECT_EQ(tail.View(), "unchanged");
  // Longer than a command line holds at all.
  EXPECT_FALSE(SpoolNameCommandTail(program, std::string(200, 'x'), tail));
}

TEST(SpoolNameCommandTailTest, QuotesAPathWithASpace) {
  FullPath tail;
  ASSERT_TRUE(SpoolNameCommandTail("C:\\PROGRAM FILES\\TW\\UUPC_SYS.EXE",
                                   "2 gwnode hubsys nulo D.gwnodeA&B", tail));
  EXPECT_EQ(tail.View(),
            "/C \"C:\\PROGRAM FILES\\TW\\UUPC_SYS.EXE\" 2 gwnode hubsys "
            "nulo D.gwnodeA&B");
}

// The rule looks at the text alone and resolves nothing: ".." is refused wherever it stands, even
// inside a name as in "x..y", while a "." level passes. An empty answer passes too, as it means
// the spool root itself.
TEST(StaysInSpoolTest, RefusesWhatLeadsOutOfTheSpoolRoot) {
  const struct {
    const char* answer;
    bool stays;
  } cases[] = {
      {"hubsys/D/3y-f!c7", true},
      {"hubsys\\C\\&v(o6l}y.o", true},
      {"a/b/c.d", true},
      {"", true},
      {"name", true},
      {"hubsys/./D/x", true},
      {"..", false},
      {"../x", false},
      {"hubsys/../../x", false},
      {"hubsys\\..\\..\\x", false},
      {"hubsys/D/x..y", false},
      {"C:\\x", false},
      {"C:x", false},
      {"hubsys/D:x", false},
      {"/x", false},
      {"\\x", false},
      {"\\\\host\\share\\x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StaysInSpool(c.answer), c.stays) << c.answer;
  }
}

class TakeAnswerTest : public ::testing::Test {
 protected:
  // The tests hand over the answer file's bare name, so the current directory has to be the folder
  // that WriteFile puts it in.
  TakeAnswerTest() { drive_.ChangeDir(""); }
  TempDrive drive_{'C'};
};

TEST_F(TakeAnswerTest, ReadsTheFirstLineAndRemovesTheFile) {
  const struct {
    std::string content;
    std::string answer;
  } cases[] = {
      {"a/b/c.d\r\n", "a/b/c.d"},
      {"hubsys/D/3y-f!c7\r\nsecond line\r\n", "hubsys/D/3y-f!c7"},
      {"no line end", "no line end"},
      {"", ""},
      {"\r\nsecond line\r\n", ""},
      {"up to\x1A"
       "Ctrl-Z\r\n",
       "up to"},
      {"\x1A\r\n", ""},
      // A line feed alone ends nothing.
      {"a\nb\r\n", "a\nb"},
      {"a\n\nb", "a\n\nb"},
      // Other bytes are part of the answer.
      {std::string("a\0b\x8D"
                   "c\r\n",
                   7),
       std::string("a\0b\x8D"
                   "c",
                   5)},
      {std::string(200, 'x') + "\r\n", std::string(128, 'x')},
      {std::string(128, 'x') + "\r\n", std::string(128, 'x')},
      {std::string(127, 'x') + "\x1A", std::string(127, 'x')},
  };
  // With 200 or 128 letters the 128-character buffer is full before a CR is seen, and the loop
  // ends on its size; with 127 the Ctrl-Z is the last byte that fits. The case with a zero byte
  // gives its lengths, 7 and 5, because a plain literal would end at that byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    drive_.WriteFile("TWOUT.TXT", c.content);
    FullPath answer("unchanged");
    // True for an empty file as well: that is an empty answer, which replaces "unchanged", and not
    // the same as no file.
    ASSERT_TRUE(TakeAnswer(kAnswerFile, answer));
    EXPECT_EQ(answer.View(), c.answer);
    EXPECT_FALSE(drive_.Exists("TWOUT.TXT"));
  }
}

TEST_F(TakeAnswerTest, NoFileIsNoAnswer) {
  FullPath answer("unchanged");
  EXPECT_FALSE(TakeAnswer(kAnswerFile, answer));
  EXPECT_EQ(answer.View(), "unchanged");
}

// The search with attribute 0 does not find such a file, so TakeAnswer returns before it opens or
// deletes anything.
TEST_F(TakeAnswerTest, AHiddenOrSystemFileIsNoAnswer) {
  for (const uint8_t attr : {dos::kHidden, dos::kSystem}) {
    SCOPED_TRACE(int{attr});
    drive_.WriteFile("TWOUT.TXT", "hubsys/D/stale\r\n");
    ASSERT_EQ(dos::SetAttributes("TWOUT.TXT", attr), 0);
    FullPath answer("unchanged");
    EXPECT_FALSE(TakeAnswer(kAnswerFile, answer));
    EXPECT_EQ(answer.View(), "unchanged");
    EXPECT_TRUE(drive_.Exists("TWOUT.TXT"));
    // Makes it an ordinary file again before the next round writes it anew.
    ASSERT_EQ(dos::SetAttributes("TWOUT.TXT", 0), 0);
  }
}

TEST_F(TakeAnswerTest, AnAnswerThatCannotBeDeletedEndsTheRun) {
  drive_.WriteFile("TWOUT.TXT", "hubsys/D/x\r\n");
  // Read-only still lets the file be opened and read, so it is the erase at the end that fails,
  // and the run exits with DOS error 5, access denied.
  ASSERT_EQ(chmod(drive_.Host("TWOUT.TXT").c_str(), 0444), 0);
  EXPECT_EXIT(
      {
        dos::ConsoleInit(false);
        FullPath answer;
        TakeAnswer(kAnswerFile, answer);
      },
      ::testing::ExitedWithCode(5), "");
  EXPECT_TRUE(drive_.Exists("TWOUT.TXT"));
}

// A stand-in for UUPC_SYS.EXE that records its words in TW_RECORD, and the
// size of the swap file in the current directory in TW_RECORD.swap, and
// answers with a copy of the file TW_ANSWER, if there is one.
constexpr char kFakeUupcSys[] =
    "#!/bin/sh\n"
    "if [ -e 'SWAP.$$$' ]; then stat -c %s 'SWAP.$$$' > \"$TW_RECORD.swap\"; "
    "fi\n"
    "for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done > \"$TW_RECORD\"\n"
    "if [ -f \"$TW_ANSWER\" ]; then cp \"$TW_ANSWER\" TWOUT.TXT; fi\n";

// The program's working state, in the arena as tw2uupc keeps it, so that
// the launcher swaps it out around each lookup; placed once per process.
// The launcher's tests share the process when the tests run together, and
// reserve as much.
constexpr std::size_t kArenaCapacity = 1u << 20;

struct WorkingState {
  RunValues* run = nullptr;
  UupcValues* uupc = nullptr;
};

// Both pointers stay null when the arena cannot be reserved, which SetUp checks for; once placed,
// later calls return the same two objects.
WorkingState PlaceWorkingState() {
  static WorkingState placed;
  if (placed.run == nullptr && dos::ArenaReserve(kArenaCapacity) == 0) {
    SwapStartUp();
    placed.run = dos::ArenaNew<RunValues>();
    placed.uupc = dos::ArenaNew<UupcValues>();
  }
  return placed;
}

// Lookups through the command interpreter beside the test program, as
// COMSPEC is not set, in the folder WORK of drive C:.
class LookupSpoolNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const WorkingState placed = PlaceWorkingState();
    ASSERT_NE(placed.run, nullptr);
    ASSERT_NE(placed.uupc, nullptr);
    run_ = placed.run;
    uupc_ = placed.uupc;
    *run_ = RunValues();
    unsetenv("COMSPEC");
    drive_.WriteFile("BIN/UUPC_SYS.EXE", kFakeUupcSys);
    chmod(drive_.Host("BIN/UUPC_SYS.EXE").c_str(), 0755);
    drive_.MakeDir("WORK");
    drive_.ChangeDir("WORK");
    setenv("TW_RECORD", drive_.Host("record").c_str(), 1);
    setenv("TW_ANSWER", drive_.Host("answer").c_str(), 1);
    GatewayConfig record;
    SetConfigText(record, kTransportSpoolDirField, "C:\\UUPC\\SPOOL\\");
    SetConfigText(record, kLocalSystemNameField, "gwnode");
    SetConfigText(record, kRemoteSystemNameField, "hubsys");
    run_->config = DecodeConfig(record);
    uupc_->uupc_sys_path = FullPath("C:\\BIN\\UUPC_SYS.EXE");
    uupc_->comspec = FullPath(dos::GetEnv("COMSPEC"));
    PlaceUupcValues(uupc_);
  }

  // Kept outside WORK and only copied by the script, so one answer serves every lookup until it is
  // replaced.
  void WillAnswer(std::string_view content) {
    drive_.WriteFile("answer", content);
  }
  // The words UUPC_SYS.EXE was given; empty when it did not run.
  Words Recorded() {
    // Each word is recorded as "[word]" and a line feed. For "[2]" at the start, end is 2, the
    // word is the 1 character at index 1, and the next search starts at 4.
    Words words;
    if (!drive_.Exists("record")) return words;
    const std::string record = drive_.ReadFile("record");
    std::size_t start = 0;
    for (std::size_t end;
         (end = record.find("]\n", start)) != std::string::npos;
         start = end + 2) {
      words.push_back(record.substr(start + 1, end - start - 1));
    }
    // Removed so that the next call tells only of a later run; without this, a lookup that ran
    // nothing would seem to have run.
    std::filesystem::remove(drive_.Host("record"));
    return words;
  }
  bool Lookup(std::string_view name,
              EarlierAnswer earlier = EarlierAnswer::kRemove) {
    // Set before each lookup so that a test can see that a failed one did not touch the path.
    spool_path_ = WorkText("unchanged");
    return LookupSpoolName(*run_, name, earlier, spool_path_);
  }

  TempDrive drive_{'C'};
  RunValues* run_ = nullptr;
  UupcValues* uupc_ = nullptr;
  WorkText spool_path_;
};

// UUPC_SYS.EXE runs while the working state is out in the swap file,
// which is gone again afterwards.
TEST_F(LookupSpoolNameTest, JoinsTheAnswerToTheSpoolRoot) {
  WillAnswer("a/b/c.d\r\n");
  ASSERT_TRUE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\a\\b\\c.d");
  EXPECT_EQ(Recorded(),
            (Words{"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017"}));
  // The swap file holds the used part of the arena and a header, not the whole reserved megabyte.
  EXPECT_EQ(drive_.ReadFile("record.swap"),
            std::to_string(dos::ArenaUsed() + kSwapHeaderBytes) + "\n");
  // Neither the swap file nor TWOUT.TXT may be left behind.
  EXPECT_TRUE(drive_.List("WORK").empty());
}

// The name is not quoted, so a space in it makes a further argument. The script takes any number,
// whereas UUPC_SYS.EXE gives no answer unless it gets exactly five.
TEST_F(LookupSpoolNameTest, PassesEveryWordOfTheName) {
  WillAnswer("x\r\n");
  ASSERT_TRUE(Lookup("D.hubsysB0017 extra"));
  EXPECT_EQ(Recorded(),
            (Words{"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017", "extra"}));
}

// The check of the levels has nothing to refuse in an empty answer, so the root is joined with
// nothing.
TEST_F(LookupSpoolNameTest, AnEmptyFirstLineIsTheSpoolRoot) {
  WillAnswer("\r\nhubsys/D/x\r\n");
  ASSERT_TRUE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\");
}

// A line feed stays in the answer, which is then no DOS name.
TEST_F(LookupSpoolNameTest, CtrlZEndsTheAnswerAndLineFeedsStayInIt) {
  WillAnswer(
      "hubsys/D/ab\x1A"
      "cd\r\n");
  ASSERT_TRUE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\hubsys\\D\\ab");
  spool_path_ = WorkText("unchanged");
  WillAnswer("hubsys/D/ab\ncd\r\n");
  EXPECT_FALSE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "unchanged");
}

TEST_F(LookupSpoolNameTest, WithoutAnAnswerFileThereIsNoAnswer) {
  EXPECT_FALSE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "unchanged");
  EXPECT_EQ(Recorded().size(), 5u);  // it ran, and wrote nothing
}

// An answer file left from before is the answer only to a lookup that
// keeps it.
TEST_F(LookupSpoolNameTest, AStaleAnswerIsTakenOnlyWhenKept) {
  drive_.WriteFile("WORK/TWOUT.TXT", "hubsys/D/stale\r\n");
  EXPECT_FALSE(Lookup("D.hubsysB0017", EarlierAnswer::kRemove));
  EXPECT_FALSE(drive_.Exists("WORK/TWOUT.TXT"));

  drive_.WriteFile("WORK/TWOUT.TXT", "hubsys/D/stale\r\n");
  ASSERT_EQ(chmod(drive_.Host("WORK/TWOUT.TXT").c_str(), 0444), 0);
  EXPECT_FALSE(Lookup("D.hubsysB0017", EarlierAnswer::kRemove));
  EXPECT_FALSE(drive_.Exists("WORK/TWOUT.TXT"));  // read-only or not

  drive_.WriteFile("WORK/TWOUT.TXT", "hubsys/D/stale\r\n");
  // The script still runs, but without a TW_ANSWER file it writes nothing, so TakeAnswer finds the
  // old file.
  ASSERT_TRUE(Lookup("D.hubsysB0017", EarlierAnswer::kKeep));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\hubsys\\D\\stale");
  EXPECT_FALSE(drive_.Exists("WORK/TWOUT.TXT"));
}

TEST_F(LookupSpoolNameTest, ATailThatWouldBeCutRunsNothing) {
  WillAnswer("hubsys/D/x\r\n");
  const std::string before_name =
      "/C C:\\BIN\\UUPC_SYS.EXE 2 gwnode hubsys nulo ";
  // The text before the name has 44 characters, which leaves 82 for the name.
  const std::string fits(kCommandTailChars - before_name.size(), 'N');
  ASSERT_TRUE(Lookup(fits));
  EXPECT_EQ(Recorded(), (Words{"2", "gwnode", "hubsys", "nulo", fits}));

  EXPECT_FALSE(Lookup(fits + "N"));
  EXPECT_EQ(spool_path_.View(), "unchanged");
  EXPECT_TRUE(Recorded().empty());
  EXPECT_FALSE(drive_.Exists("WORK/TWOUT.TXT"));

  // A deeper install folder leaves less room for the name.
  uupc_->uupc_sys_path = FullPath("C:\\BIN\\.\\UUPC_SYS.EXE");
  // The added ".\" makes the tail 128 characters long, so the name that just fitted is now
  // refused.
  EXPECT_FALSE(Lookup(fits));
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(LookupSpoolNameTest, AnAnswerLeadingOutOfTheSpoolIsNone) {
  for (const char* answer :
       {"../../OUTSIDE/SECRET", "hubsys/../../x", "C:\\OUTSIDE\\SECRET",
        "C:SECRET", "\\OUTSIDE\\SECRET", "/OUTSIDE/SECRET"}) {
    SCOPED_TRACE(answer);
    WillAnswer(std::string(answer) + "\r\n");
    EXPECT_FALSE(Lookup("D.hubsysB0017"));
    EXPECT_EQ(spool_path_.View(), "unchanged");
    // TakeAnswer has already deleted the file by the time its text is refused, so no later lookup
    // can pick it up.
    EXPECT_FALSE(drive_.Exists("WORK/TWOUT.TXT"));
  }
}

// The real UUPC_SYS.EXE, taken from the build.
TEST_F(LookupSpoolNameTest, AsksUupcSysWhereUupcKeepsTheFile) {
  uupc_->uupc_sys_path = FullPath(dos::DosPathOfHost(BinPath("UUPC_SYS.EXE")));
  ASSERT_TRUE(Lookup("D.hubsysB0017"));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\hubsys\\D\\3y-f!c7");
  ASSERT_TRUE(Lookup("C.gwnodeA001234"));
  EXPECT_EQ(spool_path_.View(), "C:\\UUPC\\SPOOL\\hubsys\\C\\&v(o6l}y.o");
  // "~" lies above "z", so the program ends without writing a file. Its exit code is ignored; the
  // absent file is what says no.
  EXPECT_FALSE(Lookup("D.hubsys~B0017"));  // a name UUPC cannot place
  EXPECT_TRUE(drive_.List("WORK").empty());
}

}  // namespace
