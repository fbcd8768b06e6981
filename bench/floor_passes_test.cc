// Each floor on a small benchmark tree: it moves every job where its
// converter would, so its time is that of the whole work.
#include "bench/floor_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/scale_trees.h"
#include "fx/fx_outbound_pass.h"
#include "tests/temp_drive.h"

namespace {

class FloorTest : public ::testing::Test {
 protected:
  // A tree of three jobs as drive C:, the floor working in GATE as the
  // converter would.
  FloorRun LayOut(ScalePass pass) {
    // EXPECT_TRUE and not ASSERT_TRUE, because ASSERT returns without a value and this function
    // has to return a FloorRun.
    EXPECT_TRUE(LayOutTree(pass, 3, drive_.Root()));
    // The UUPC floors look for the helper's answer file in the working directory, so the change
    // must come before they run.
    drive_.ChangeDir("GATE");
    FloorRun run;
    run.root = drive_.Root();
    run.bin_dir = TW_BIN_DIR;
    return run;
  }

  TempDrive drive_;
};

TEST_F(FloorTest, TossOfTw2fxNumbersEachPair) {
  const FloorRun run = LayOut(ScalePass::kFxToss);
  // Read before the pass moves the file away. Names are taken in sorted order, so this one has to
  // turn up as number 2.
  const std::string second = drive_.ReadFile("FX/SPOOL/NEIGHBR/QB00002.X");
  ASSERT_TRUE(FloorFxToss(run));
  EXPECT_EQ(drive_.List("FX/SPOOL/NEIGHBR"), std::vector<std::string>{});
  EXPECT_EQ(drive_.List("GATE/SPOOL/NEIGHBR"),
            (std::vector<std::string>{"D_0001", "D_0002", "D_0003", "X_0001",
                                      "X_0002", "X_0003"}));
  EXPECT_EQ(drive_.ReadFile("GATE/SPOOL/NEIGHBR/X_0002"), second);
  // The data file must carry the number of the execute file that refers to it, not just any free
  // one.
  EXPECT_NE(drive_.ReadFile("GATE/SPOOL/NEIGHBR/D_0002")
                .find("Subject: D.neighbrB00002"),
            std::string::npos);
}

TEST_F(FloorTest, ScanOfTw2fxRewritesTheCommandFile) {
  const FloorRun run = LayOut(ScalePass::kFxScanDigits);
  ASSERT_TRUE(FloorFxScan(run));
  EXPECT_EQ(drive_.List("GATE/SPOOL/GWNODE"), std::vector<std::string>{});
  // Three jobs of a command, a data and an execute file each; a .$$$ file left behind would make
  // ten.
  EXPECT_EQ(drive_.List("FX/SPOOL/NEIGHBR").size(), 9u);
  // Only fields 2 and 6 of each line name the transport's file; the rest must come through as the
  // gateway wrote it.
  EXPECT_EQ(drive_.ReadFile("FX/SPOOL/NEIGHBR/1A000002.CMD"),
            "S 1A000002.DAT D.gwnodeA000002 uucp - 1A000002.DAT 0666\r\n"
            "S 1A000002.XQT X.gwnodeX000002 uucp - 1A000002.XQT 0666\r\n");
}

TEST(FloorFlushTest, FlushingChangesNoFile) {
  // Each row runs one floor under several flush modes, with kNone first as the reference for the
  // others. A scan moves three files per job and a toss two, hence 9 and 6 for three jobs.
  const struct {
    ScalePass pass;
    int jobs;
    bool (*floor)(const FloorRun&);
    std::vector<Flush> flushes;
    const char* moved_to;
    int moved;
  } cases[] = {
      {ScalePass::kFxScanLetters,
       3,
       FloorFxScan,
       {Flush::kNone, Flush::kBatch, Flush::kBatchFiles},
       "/FX/SPOOL/NEIGHBR",
       9},
      // One batch full, and one more begun.
      {ScalePass::kFxScanDigits,
       static_cast<int>(kCommandBatchSize) + 2,
       FloorFxScan,
       {Flush::kNone, Flush::kBatch, Flush::kBatchFiles},
       "/FX/SPOOL/NEIGHBR",
       3 * (static_cast<int>(kCommandBatchSize) + 2)},
      {ScalePass::kFxToss,
       3,
       FloorFxToss,
       {Flush::kNone, Flush::kPairRecord},
       "/GATE/SPOOL/NEIGHBR",
       6},
  };
  for (const auto& c : cases) {
    TempDrive drive;
    const std::string tree = drive.Root() + "/tree";
    ASSERT_TRUE(LayOutTree(c.pass, c.jobs, tree));
    std::vector<std::string> roots;
    for (const Flush flush : c.flushes) {
      FloorRun run;
      run.root = drive.Root() + "/run" + std::to_string(roots.size());
      run.flush = flush;
      // A pass uses up its tree, so each mode gets a fresh copy: run0, run1 and so on, by the
      // count of roots so far.
      ASSERT_TRUE(CopyTree(tree, run.root));
      ASSERT_TRUE(c.floor(run));
      roots.push_back(run.root);
    }
    // Without this count, runs that all moved nothing would also compare as equal.
    EXPECT_EQ(CountFiles(roots[0] + c.moved_to), c.moved);
    for (std::size_t k = 1; k < roots.size(); ++k) {
      EXPECT_EQ(TreeDifferences(roots[0], roots[k]),
                std::vector<std::string>{});
    }
  }
}

TEST_F(FloorTest, TossOfTw2uupcAsksTheHelperForEachDataFile) {
  const FloorRun run = LayOut(ScalePass::kUupcToss);
  ASSERT_TRUE(FloorUupcToss(run));
  EXPECT_EQ(CountFiles(drive_.Host("UUPC/SPOOL")), 0);
  EXPECT_EQ(drive_.List("GATE/SPOOL/HUBSYS"),
            (std::vector<std::string>{"D_0001", "D_0002", "D_0003", "X_0001",
                                      "X_0002", "X_0003"}));
  // AskHelper deletes the answer after each lookup, so the last one must be gone too.
  EXPECT_FALSE(drive_.Exists("GATE/TWOUT.TXT"));
}

TEST_F(FloorTest, ScanOfTw2uupcPutsEachFileWhereTheHelperSays) {
  const FloorRun run = LayOut(ScalePass::kUupcScan);
  ASSERT_TRUE(FloorUupcScan(run));
  EXPECT_EQ(drive_.List("GATE/SPOOL/GWNODE"), std::vector<std::string>{});
  EXPECT_EQ(drive_.List("UUPC/SPOOL/hubsys/C").size(), 3u);
  // FloorUupcScan gives data and execute files alike a "D." name, so three of each arrive here and
  // only the command files go to C.
  EXPECT_EQ(drive_.List("UUPC/SPOOL/hubsys/D").size(), 6u);
  EXPECT_FALSE(drive_.Exists("GATE/TWOUT.TXT"));
}

}  // namespace
