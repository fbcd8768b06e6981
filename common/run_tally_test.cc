#include "common/run_tally.h"

#include <gtest/gtest.h>

namespace {

// The counts live for the whole program, so one test follows a run's
// summary as the passes feed it (a dry run's is seen end to end).
TEST(RunTallyTest, TheSummaryCountsEachWayAndEachReason) {
  EXPECT_EQ(SummaryText(), "Done: 0 jobs in, 0 out; none waits");
  CountMoved(JobWay::kIn);
  CountWaiting(WaitReason::kHeldOpen);
  EXPECT_EQ(SummaryText(), "Done: 1 job in, 0 out; 1 waits (1 file held open)");
  for (int i = 0; i < 11; ++i) CountMoved(JobWay::kIn);
  for (int i = 0; i < 3; ++i) CountMoved(JobWay::kOut);
  CountWaiting(WaitReason::kPlaceTaken);
  CountWaiting(WaitReason::kNoPlace);
  EXPECT_EQ(SummaryText(),
            "Done: 12 jobs in, 3 out; 3 wait (1 place taken, 1 file held "
            "open, 1 no place given)");
}

}  // namespace
