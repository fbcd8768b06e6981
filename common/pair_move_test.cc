#include "common/pair_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/status_screen.h"
#include "platform/dos_console.h"
#include "tests/temp_drive.h"

namespace {

using Names = std::vector<std::string>;

// A job as tw2fx moves it, its execute file first.
JobPair Job(int n) {
  const std::string number = "000" + std::to_string(n);
  JobPair pair;
  pair.first = {"C:\\FX\\QB" + number + ".X", "C:\\GATE\\IN\\X_" + number, {}};
  pair.second = {"C:\\FX\\XB" + number + ".D", "C:\\GATE\\IN\\D_" + number, {}};
  return pair;
}
const JobPair kPair = Job(1);
const std::string kRecord =
    "C:\\FX\\QB0001.X\r\nC:\\GATE\\IN\\X_0001\r\n\r\n"
    "C:\\FX\\XB0001.D\r\nC:\\GATE\\IN\\D_0001\r\n\r\nEND\r\n";

class PairMoveTest : public ::testing::Test {
 protected:
  PairMoveTest() {
    c_.WriteFile("FX/QB0001.X", "execute");
    c_.WriteFile("FX/XB0001.D", "data");
  }
  // Where a run cut short after the execute file's move left the pair.
  void CutShortAfterTheExecuteFile() {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", kRecord);
    ASSERT_EQ(rename(c_.Host("FX/QB0001.X").c_str(),
                     c_.Host("GATE/IN/X_0001").c_str()),
              0);
  }
  void ExpectStayed() {
    EXPECT_EQ(c_.List("FX"), (Names{"QB0001.X", "XB0001.D"}));
    EXPECT_EQ(c_.ReadFile("FX/QB0001.X"), "execute");
  }

  TempDrive c_{'C'};
};

TEST_F(PairMoveTest, MovesBothFilesAndLeavesNoRecord) {
  EXPECT_EQ(MovePair(kPair), PairOutcome::kMoved);
  EXPECT_TRUE(c_.List("FX").empty());
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
  EXPECT_EQ(c_.ReadFile("GATE/IN/X_0001"), "execute");
  EXPECT_EQ(c_.ReadFile("GATE/IN/D_0001"), "data");
}

// A file under the pair's number is someone else's.
TEST_F(PairMoveTest, NeverTakesTheNameOfAFileThatIsThere) {
  for (const char* taken : {"GATE/IN/X_0001", "GATE/IN/D_0001"}) {
    SCOPED_TRACE(taken);
    c_.WriteFile(taken, "someone else's");
    EXPECT_EQ(MovePair(kPair), PairOutcome::kStayed);
    ExpectStayed();
    EXPECT_EQ(c_.List("GATE/IN").size(), 1u);
    EXPECT_EQ(c_.ReadFile(taken), "someone else's");
    ASSERT_EQ(unlink(c_.Host(taken).c_str()), 0);
  }
}

TEST_F(PairMoveTest, WithoutARecordThereIsNothingToRecover) {
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_TRUE(RecoverPairMove("C:\\NOWHERE\\"));
  ExpectStayed();
}

TEST_F(PairMoveTest, FinishesAPairCutShortAfterTheExecuteFile) {
  CutShortAfterTheExecuteFile();
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_TRUE(c_.List("FX").empty());
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
  EXPECT_EQ(c_.ReadFile("GATE/IN/D_0001"), "data");
}

TEST_F(PairMoveTest, UndoesAPairWhoseDataFileCannotFollow) {
  CutShortAfterTheExecuteFile();
  c_.MakeDir("GATE/IN/D_0001");
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  ExpectStayed();
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001"}));
}

// Neither on nor back: the record stays, and so does every file, for a
// later run (or a person) to settle; no new pair may go meanwhile.
TEST_F(PairMoveTest, KeepsTheRecordOfAPairThatCanGoNeitherOnNorBack) {
  CutShortAfterTheExecuteFile();
  c_.MakeDir("GATE/IN/D_0001");
  // Something no DOS file system holds takes the execute file's old name.
  ASSERT_EQ(mkfifo(c_.Host("FX/QB0001.X").c_str(), 0666), 0);
  EXPECT_FALSE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_EQ(c_.ReadFile("GATE/IN/PAIRMOVE.$$$"), kRecord);
  EXPECT_EQ(c_.ReadFile("GATE/IN/X_0001"), "execute");
  EXPECT_EQ(c_.ReadFile("FX/XB0001.D"), "data");

  c_.WriteFile("FX/QB0002.X", "execute 2");
  c_.WriteFile("FX/XB0002.D", "data 2");
  EXPECT_EQ(MovePair(Job(2)), PairOutcome::kStayed);
  EXPECT_EQ(c_.ReadFile("FX/QB0002.X"), "execute 2");
}

TEST_F(PairMoveTest, DropsARecordWhoseMovesAreAllMadeOrNoneIs) {
  // Cut short before the first move, while writing the record, after both.
  for (const std::string& content : {kRecord, std::string()}) {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", content);
    EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
    ExpectStayed();
    EXPECT_TRUE(c_.List("GATE/IN").empty());
  }
  ASSERT_EQ(MovePair(kPair), PairOutcome::kMoved);
  c_.WriteFile("GATE/IN/PAIRMOVE.$$$", kRecord);
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0001", "X_0001"}));
}

TEST_F(PairMoveTest, AnotherProgramsFileUnderTheRecordNameStays) {
  const std::string others[] = {
      "not a record of ours",
      // A record that names targets outside its own folder is none.
      "C:\\FX\\QB0001.X\r\nC:\\OTHER\\X_0001\r\n\r\n"
      "C:\\FX\\XB0001.D\r\nC:\\OTHER\\D_0001\r\n\r\nEND\r\n"};
  for (const std::string& other : others) {
    c_.WriteFile("GATE/IN/PAIRMOVE.$$$", other);
    EXPECT_FALSE(RecoverPairMove("C:\\GATE\\IN\\"));
    EXPECT_EQ(c_.ReadFile("GATE/IN/PAIRMOVE.$$$"), other);
    ExpectStayed();
  }
}

// Another run is moving its pair: its record is not one cut short.
TEST_F(PairMoveTest, ARecordHeldOpenByAnotherRunIsLeftToIt) {
  CutShortAfterTheExecuteFile();
  const int held = open(c_.Host("GATE/IN/PAIRMOVE.$$$").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  EXPECT_FALSE(RecoverPairMove("C:\\GATE\\IN\\"));
  close(held);
  EXPECT_EQ(c_.ReadFile("FX/XB0001.D"), "data");
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_EQ(c_.ReadFile("GATE/IN/D_0001"), "data");
}

// A pair that a run left split is settled before the next one goes.
TEST_F(PairMoveTest, ANewPairSettlesTheOneCutShortFirst) {
  CutShortAfterTheExecuteFile();
  c_.WriteFile("FX/QB0002.X", "execute 2");
  c_.WriteFile("FX/XB0002.D", "data 2");
  EXPECT_EQ(MovePair(Job(2)), PairOutcome::kMoved);
  EXPECT_EQ(c_.List("GATE/IN"),
            (Names{"D_0001", "D_0002", "X_0001", "X_0002"}));
  EXPECT_TRUE(c_.List("FX").empty());
}

// tw2uupc moves the data file first and closes the execute file, which it
// held open meanwhile, between the two moves; its status line names the
// execute file in lower case.
JobPair DataFirst() {
  JobPair pair;
  pair.first = {"C:\\FX\\XB0001.D", "C:\\GATE\\IN\\D_0007", {}};
  pair.second = {"C:\\FX\\QB0001.X", "C:\\GATE\\IN\\X_0007",
                 "C:\\FX\\qb0001.x"};
  return pair;
}

std::string StatusRow(int row) {
  const std::string text = dos::ScreenRowText(row);
  return text.substr(10, text.find_last_not_of(' ') - 9);
}

TEST_F(PairMoveTest, MovesInTwoHalvesWithSomethingDoneBetween) {
  dos::ConsoleInit(false);
  OpenStatusWindow();
  PairMove move;
  ASSERT_TRUE(BeginPairMove(DataFirst(), &move));
  EXPECT_EQ(c_.List("FX"), (Names{"QB0001.X"}));
  EXPECT_TRUE(c_.Exists("GATE/IN/PAIRMOVE.$$$"));
  EXPECT_EQ(FinishPairMove(&move), PairOutcome::kMoved);
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0007", "X_0007"}));
  EXPECT_EQ(StatusRow(6), "Moving C:\\FX\\XB0001.D as C:\\GATE\\IN\\D_0007");
  EXPECT_EQ(StatusRow(7), "Moving C:\\FX\\qb0001.x as C:\\GATE\\IN\\X_0007");
}

// Cut short between the halves (a failed close of the execute file ends
// the run there): the next run makes the second move, named as before.
TEST_F(PairMoveTest, FinishesTheSecondHalfOfAPairCutShortBetween) {
  PairMove move;
  ASSERT_TRUE(BeginPairMove(DataFirst(), &move));
  dos::CloseFile(&move.record_file);
  EndCommit();

  dos::ConsoleInit(false);
  OpenStatusWindow();
  EXPECT_TRUE(RecoverPairMove("C:\\GATE\\IN\\"));
  EXPECT_EQ(c_.List("GATE/IN"), (Names{"D_0007", "X_0007"}));
  EXPECT_TRUE(c_.List("FX").empty());
  EXPECT_EQ(StatusRow(6), "Moving C:\\FX\\qb0001.x as C:\\GATE\\IN\\X_0007");
}

}  // namespace
