#include "common/pair_move.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/status_screen.h"
#include "platform/dos_console.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

using Names = std::vector<std::string>;

constexpr std::string_view kGateway = "C:\\GATE\\IN\\";
// Where the tests' pairs come from: both files right in one folder.
const PairSources kSources = {{FullName("C:\\FX\\")}, {FullName("C:\\FX\\")}};

std::string Digits(int n) {
  const std::string number = std::to_string(n);
  return std::string(4 - number.size(), '0') + number;
}

// A job as tw2fx plans it, its execute file first; its files are named by
// `n`, whatever number it gets.
PlannedPair Job(int n) {
  PlannedPair planned;
  planned.pair.first = {
      "C:\\FX\\QB" + Digits(n) + ".X", "C:\\GATE\\IN\\X_", {}};
  planned.pair.second = {
      "C:\\FX\\XB" + Digits(n) + ".D", "C:\\GATE\\IN\\D_", {}};
  return planned;
}

// The record's lines for the pair of job `n` under `number`.
std::string RecordLines(int n, int number) {
  return "C:\\FX\\QB" + Digits(n) + ".X\r\nC:\\GATE\\IN\\X_" + Digits(number) +
         "\r\n\r\nC:\\FX\\XB" + Digits(n) + ".D\r\nC:\\GATE\\IN\\D_" +
         Digits(number) + "\r\n\r\n";
}
const std::string kRecord = RecordLines(1, 1) + "END\r\n";

void Move(const std::vector<PlannedPair>& pairs) {
  PairBatch batch;
  batch.gateway_dir = kGateway;
  batch.source_folders = kSources;
  for (const PlannedPair& pair : pairs) ASSERT_TRUE(AddPair(&batch, pair));
  MoveBatch(&batch);
  EXPECT_TRUE(batch.planned.empty());
}

std::string StatusRow(int row) {
  const std::string text = dos::ScreenRowText(row);
  return text.substr(10, text.find_last_not_of(' ') - 9);
}

class PairMoveTest : public ::testing::Test {
 protected:
  PairMoveTest() { Queue(1); }
  void Queue(int n) {
    c_.WriteFile("FX/QB" + Digits(n) + ".X", "execute " + std::to_string(n));
    c_.WriteFile("FX/XB" + Digits(n) + ".D", "data " + std::to_string(n));
  }
  void ExpectMoved(int n, int number) {
    EXPECT_EQ(c_.ReadFile("GATE/IN/X_" + Digits(number)),
              "execute " + std::to_string(n));
    EXPECT_EQ(c_.ReadFile("GATE/IN/D_" + Digits(number)),
              "data " + std::to_string(n));
  }
  // Where a run cut short after the execute file's move left the pair.
  void CutShortAfterTheExecuteFile() {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", kRecord);
    ASSERT_EQ(std::rename(c_.Host("FX/QB0001.X").c_str(),
                     c_.Host("GATE/IN/X_0001").c_str()),
              0);
  }
  void ExpectStayed() {
    EXPECT_EQ(c_.List("FX"), (Names{"QB0001.X", "XB0001.D"}));
    EXPECT_EQ(c_.ReadFile("FX/QB0001.X"), "execute 1");
  }

  TempDrive c_{'C'};
};

TEST_F(PairMoveTest, MovesEveryPairOfABatchInTurnAndLeavesNoRecord) {
  Queue(2);
  Queue(3);
  c_.WriteFile("GATE/IN/D_0007", "waiting");
  dos::ConsoleInit(false);
  OpenStatusWindow();
  Move({Job(1), Job(2), Job(3)});
  EXPECT_TRUE(c_.List("FX").empty());
  ExpectMoved(1, 8);
  ExpectMoved(2, 9);
  ExpectMoved(3, 10);
  EXPECT_EQ(c_.List("GATE/IN").size(), 7u);
  EXPECT_EQ(StatusRow(6), "Moving C:\\FX\\QB0001.X as C:\\GATE\\IN\\X_0008");
  EXPECT_EQ(StatusRow(7), "Moving C:\\FX\\XB0001.D as C:\\GATE\\IN\\D_0008");
  EXPECT_EQ(StatusRow(8), "Moving C:\\FX\\QB0002.X as C:\\GATE\\IN\\X_0009");
}

// A file under the pair's number that numbering could not see (a hidden
// one) is someone else's: the pair stays, and so does the file.
// A hidden file or a folder under the next number takes that number: the
// pair goes under the one after it.
TEST_F(PairMoveTest, NeverTakesTheNameOfAFileThatIsThere) {
  const struct {
    const char* name;
    bool folder;
  } taken_names[] = {{"X_0001", false}, {"D_0001", false}, {"X_0001", true}};
  int n = 1;
  for (const auto& taken : taken_names) {
    SCOPED_TRACE(std::string(taken.name) + (taken.folder ? " folder" : ""));
    const std::string relative = std::string("GATE/IN/") + taken.name;
    if (taken.folder) {
      c_.MakeDir(relative);
    } else {
      c_.WriteFile(relative, "someone else's");
      ASSERT_EQ(dos::SetAttributes(std::string(kGateway) + taken.name,
                                   dos::kHidden),
                0);
    }
    if (n > 1) Queue(n);
    Move({Job(n)});
    ExpectMoved(n, 2);
    EXPECT_TRUE(c_.List("FX").empty());
    ASSERT_EQ(std::remove(c_.Host("GATE/IN/X_0002").c_str()), 0);
    ASSERT_EQ(std::remove(c_.Host("GATE/IN/D_0002").c_str()), 0);
    EXPECT_EQ(c_.List("GATE/IN"), (Names{taken.name}));
    ASSERT_TRUE(std::filesystem::remove(c_.Host(relative)));
    ++n;
  }
}

// The numbers go on from what is there when a pair has to stay: one whose
// file is gone leaves its number to the next.
TEST_F(PairMoveTest, APairThatStaysLeavesItsNumberToTheNext) {
  Queue(2);
  PairBatch batch;
  batch.gateway_dir = kGateway;
  batch.source_folders = kSources;
  ASSERT_TRUE(AddPair(&batch, Job(1)));
  ASSERT_TRUE(AddPair(&batch, Job(2)));
  ASSERT_EQ(std::remove(c_.Host("FX/XB0001.D").c_str()), 0);
  MoveBatch(&batch);
  EXPECT_EQ(c_.List("FX"), (Names{"QB0001.X"}));
  ExpectMoved(2, 1);
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
}

// A pair planned from files another planned pair moves is planned again
// once the batch has moved; a full batch moves before the next pair joins.
TEST_F(PairMoveTest, ABatchTakesNoPairTwiceAndNoMoreThanItsSize) {
  PairBatch batch;
  batch.gateway_dir = kGateway;
  batch.source_folders = kSources;
  ASSERT_TRUE(AddPair(&batch, Job(1)));
  PlannedPair same_data = Job(2);
  same_data.pair.second.from = std::string_view("c:\\fx\\xb0001.d");
  EXPECT_FALSE(AddPair(&batch, same_data));
  EXPECT_EQ(batch.planned.size(), 1u);

  for (int n = 2; n <= static_cast<int>(kPairBatchSize) + 1; ++n) {
    Queue(n);
    ASSERT_TRUE(AddPair(&batch, Job(n)));
  }
  EXPECT_EQ(batch.planned.size(), 1u);
  EXPECT_EQ(c_.List("GATE/IN").size(), 2 * kPairBatchSize);
  MoveBatch(&batch);
  EXPECT_TRUE(c_.List("FX").empty());
  ExpectMoved(static_cast<int>(kPairBatchSize) + 1,
              static_cast<int>(kPairBatchSize) + 1);
}

TEST_F(PairMoveTest, WithoutARecordThereIsNothingToRecover) {
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  EXPECT_EQ(RecoverPairMove("C:\\NOWHERE\\", kSources), RecordState::kClear);
  ExpectStayed();
}

TEST_F(PairMoveTest, FinishesAPairCutShortAfterTheExecuteFile) {
  CutShortAfterTheExecuteFile();
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  EXPECT_TRUE(c_.List("FX").empty());
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
  EXPECT_EQ(c_.ReadFile("GATE/IN/D_0001"), "data 1");
}

TEST_F(PairMoveTest, UndoesAPairWhoseDataFileCannotFollow) {
  CutShortAfterTheExecuteFile();
  c_.MakeDir("GATE/IN/D_0001");
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  ExpectStayed();
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001"}));
}

// A run cut short between the pairs of a batch, in the middle of one:
// the pairs before it are whole, the one cut short is finished, and those
// after it are still in their places.
TEST_F(PairMoveTest, SettlesEachPairOfARecordCutShortMidBatch) {
  Queue(2);
  Queue(3);
  c_.WriteFile("GATE/IN/PAIRMOVE.$$$", RecordLines(1, 1) + RecordLines(2, 2) +
                                           RecordLines(3, 3) + "END\r\n");
  for (const auto& [from, to] : {std::pair{"FX/QB0001.X", "GATE/IN/X_0001"},
                                 std::pair{"FX/XB0001.D", "GATE/IN/D_0001"},
                                 std::pair{"FX/QB0002.X", "GATE/IN/X_0002"}}) {
    ASSERT_EQ(std::rename(c_.Host(from).c_str(), c_.Host(to).c_str()), 0);
  }
  // The transport has since received a file under a moved one's name.
  c_.WriteFile("FX/XB0001.D", "a new one");

  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  ExpectMoved(1, 1);
  ExpectMoved(2, 2);
  EXPECT_EQ(c_.List("FX"), (Names{"QB0003.X", "XB0001.D", "XB0003.D"}));
  EXPECT_EQ(c_.ReadFile("FX/XB0001.D"), "a new one");
  EXPECT_EQ(c_.List("GATE/IN").size(), 4u);
}

// Neither on nor back: the record stays, and so does every file, for a
// later run (or a person) to settle; no new pair may go meanwhile.
TEST_F(PairMoveTest, KeepsTheRecordOfAPairThatCanGoNeitherOnNorBack) {
  CutShortAfterTheExecuteFile();
  c_.MakeDir("GATE/IN/D_0001");
  // A folder takes the execute file's old name.
  c_.MakeDir("FX/QB0001.X");
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kWaiting);
  EXPECT_EQ(c_.ReadFile("GATE/IN/PAIRMOVE.$$$"), kRecord);
  EXPECT_EQ(c_.ReadFile("GATE/IN/X_0001"), "execute 1");
  EXPECT_EQ(c_.ReadFile("FX/XB0001.D"), "data 1");

  Queue(2);
  Move({Job(2)});
  EXPECT_EQ(c_.ReadFile("FX/QB0002.X"), "execute 2");
  EXPECT_EQ(c_.ReadFile("GATE/IN/PAIRMOVE.$$$"), kRecord);
}

TEST_F(PairMoveTest, DropsARecordWhoseMovesAreAllMadeOrNoneIs) {
  // Cut short before the first move, while writing the record, after both.
  for (const std::string& content : {kRecord, std::string()}) {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", content);
    EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
    ExpectStayed();
    EXPECT_TRUE(c_.List("GATE/IN").empty());
  }
  Move({Job(1)});
  c_.WriteFile("GATE/IN/PAIRMOVE.$$$", kRecord);
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
}

TEST_F(PairMoveTest, AnotherProgramsFileUnderTheRecordNameStays) {
  const std::string others[] = {
      "not a record of ours",
      // A record that names targets outside its own folder is none.
      "C:\\FX\\QB0001.X\r\nC:\\OTHER\\X_0001\r\n\r\n"
      "C:\\FX\\XB0001.D\r\nC:\\OTHER\\D_0001\r\n\r\nEND\r\n",
      // Nor is one that breaks off in a pair.
      RecordLines(1, 1) + "C:\\FX\\QB0002.X\r\nEND\r\n"};
  for (const std::string& other : others) {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", other);
    EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kForeign);
    EXPECT_EQ(c_.ReadFile("GATE/IN/PAIRMOVE.$$$"), other);
    ExpectStayed();
  }
}

// Another run is moving its batch: its record is not one cut short.
TEST_F(PairMoveTest, ARecordHeldOpenByAnotherRunIsLeftToIt) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  CutShortAfterTheExecuteFile();
  auto held =
      std::make_unique<std::ifstream>(c_.Host("GATE/IN/PAIRMOVE.$$$"));
  ASSERT_TRUE(held->is_open());
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kWaiting);
  held.reset();
  EXPECT_EQ(c_.ReadFile("FX/XB0001.D"), "data 1");
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  EXPECT_EQ(c_.ReadFile("GATE/IN/D_0001"), "data 1");
}

// A pair that a run left split is settled before the next batch goes.
TEST_F(PairMoveTest, ANewBatchSettlesTheOneCutShortFirst) {
  CutShortAfterTheExecuteFile();
  Queue(2);
  Move({Job(2)});
  ExpectMoved(1, 1);
  ExpectMoved(2, 2);
  EXPECT_TRUE(c_.List("FX").empty());
}

// tw2uupc moves the data file first while it holds the execute file open,
// and its status line names the execute file in lower case.
PlannedPair DataFirst() {
  PlannedPair planned;
  planned.pair.first = {"C:\\FX\\XB0001.D", "C:\\GATE\\IN\\D_", {}};
  planned.pair.second = {"C:\\FX\\QB0001.X", "C:\\GATE\\IN\\X_",
                         "C:\\FX\\qb0001.x"};
  planned.held = std::string_view("C:\\FX\\QB0001.X");
  return planned;
}

TEST_F(PairMoveTest, MovesTheDataFileFirstWhileTheExecuteFileIsHeld) {
  c_.WriteFile("GATE/IN/X_0006", "waiting");
  dos::ConsoleInit(false);
  OpenStatusWindow();
  Move({DataFirst()});
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0007", "X_0006", "X_0007"}));
  EXPECT_EQ(StatusRow(6), "Moving C:\\FX\\XB0001.D as C:\\GATE\\IN\\D_0007");
  EXPECT_EQ(StatusRow(7), "Moving C:\\FX\\qb0001.x as C:\\GATE\\IN\\X_0007");
}

// An execute file another program holds cannot be held: nothing moves.
TEST_F(PairMoveTest, APairWhoseHeldFileIsTakenStays) {
  if (kPortablePosix) GTEST_SKIP() << kNoLeases;
  dos::File other;
  ASSERT_EQ(
      dos::OpenFile("C:\\FX\\QB0001.X", dos::kOpenRead | dos::kDenyAll, &other),
      0);
  dos::ConsoleInit(false);
  OpenStatusWindow();
  Move({DataFirst()});
  dos::CloseFile(&other);
  ExpectStayed();
  EXPECT_TRUE(c_.List("GATE/IN").empty());
  EXPECT_TRUE(StatusRow(6).starts_with(
      "C:\\FX\\QB0001.X waits: another program holds it open"))
      << StatusRow(6);
}

// Cut short between the halves (a failed close of the execute file ends
// the run there): the next run makes the second move, named as before.
TEST_F(PairMoveTest, FinishesTheSecondHalfOfAPairCutShortBetween) {
  c_.WriteFile("GATE/IN/PAIRMOVE.$$$",
               "C:\\FX\\XB0001.D\r\nC:\\GATE\\IN\\D_0007\r\n\r\n"
               "C:\\FX\\QB0001.X\r\nC:\\GATE\\IN\\X_0007\r\nC:\\FX\\qb0001.x"
               "\r\nEND\r\n");
  ASSERT_EQ(std::rename(c_.Host("FX/XB0001.D").c_str(),
                        c_.Host("GATE/IN/D_0007").c_str()),
            0);
  dos::ConsoleInit(false);
  OpenStatusWindow();
  EXPECT_EQ(RecoverPairMove(kGateway, kSources), RecordState::kClear);
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0007", "X_0007"}));
  EXPECT_TRUE(c_.List("FX").empty());
  EXPECT_EQ(StatusRow(6), "Moving C:\\FX\\qb0001.x as C:\\GATE\\IN\\X_0007");
}

}  // namespace

namespace {

// tw2uupc's data file may lie anywhere below the system's folder, its
// execute file only right in the inbound folder; each level is a plain
// 8.3 name of any case, and no device's.
TEST(IsPairSourceTest, TakesOnlyPlainFilesOfItsFolders) {
  const StepSource data{FullName("C:\\UUPC\\SPOOL\\HUBSYS\\"), true};
  const StepSource execute{FullName("C:\\UUPC\\SPOOL\\HUBSYS\\X\\")};
  const struct {
    const char* path;
    bool data;
    bool execute;
  } cases[] = {
      {"C:\\UUPC\\SPOOL\\hubsys\\D\\3y-f!c7", true, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\E1.X", true, true},
      {"c:\\uupc\\spool\\hubsys\\x\\e1.x", true, true},
      {"C:\\UUPC\\SPOOL\\OTHER\\D\\3Y-F!C7", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\..\\..\\OTHER", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\LONGNAMES.X", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\COM1", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\Lpt9.X", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X\\E1.X\\", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS\\X/E1.X", false, false},
      {"D:\\UUPC\\SPOOL\\HUBSYS\\X\\E1.X", false, false},
      {"C:\\UUPC\\SPOOL\\HUBSYS", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsPairSource(data, c.path), c.data);
    EXPECT_EQ(IsPairSource(execute, c.path), c.execute);
  }
}

// What a file under the record's name is: the earlier form of our record
// (no header, "END" alone) is still ours when whole; a text that is part
// of our header was cut short as it was written; anything else is none.
TEST(KindOfRecordTest, TellsOursWholeOrCutShortFromAnyOther) {
  const struct {
    const char* what;
    std::string text;
    RecordKind kind;
  } cases[] = {
      {"earlier form, whole", kRecord, RecordKind::kWhole},
      {"empty", "", RecordKind::kCutShort},
      {"part of the header", "TW PAIR", RecordKind::kCutShort},
      {"header alone", "TW PAIRMOVE 2\r\n", RecordKind::kCutShort},
      {"earlier form, cut short", RecordLines(1, 1), RecordKind::kForeign},
      {"someone else's", "[pairs]\r\n", RecordKind::kForeign},
      {"another folder's", kRecord, RecordKind::kForeign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view dir = std::string_view(c.what) == "another folder's"
                                     ? "C:\\GATE\\OTHER\\"
                                     : kGateway;
    EXPECT_EQ(KindOfRecord(c.text, dir, kSources), c.kind);
  }
}

}  // namespace
