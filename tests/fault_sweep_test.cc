// The fault sweep's points, and a quick sample of them; `make sweep` tries
// every point.
#include "tests/fault_sweep.h"

#include <gtest/gtest.h>

#include "tests/program_runner.h"

namespace {

class SampledSweepTest : public testing::TestWithParam<const char*> {};

TEST_P(SampledSweepTest, NoSampledFaultPointBreaksAJob) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  SweepOptions options;
  options.program = GetParam();
  options.sample = 120;
  SweepReport report;
  std::string error;
  ASSERT_TRUE(RunSweep(options, &report, &error)) << error;
  // A sweep that tried fewer or more than 120 points fails here, even when none of them broke a
  // job.
  EXPECT_EQ(report.outcomes.size(), options.sample);
  EXPECT_EQ(report.Broken(), 0u) << FormatReport(report);
}

INSTANTIATE_TEST_SUITE_P(Programs, SampledSweepTest,
                         testing::Values("tw2fx", "tw2uupc"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           // The program's name ends the test's name, as in
                           // Programs/SampledSweepTest.NoSampledFaultPointBreaksAJob/tw2fx;
                           // googletest takes only letters, digits and underscores there.
                           return std::string(param.param);
                         });

TEST(FaultSweepTest, FaultPointsAsStraceIsToldThem) {
  EXPECT_EQ(InjectOption({"write", 3, FaultPoint::kFailOnce}),
            "inject=write:error=ENOSPC:when=3");
  EXPECT_EQ(InjectOption({"renameat2", 1, FaultPoint::kFailFromThen}),
            "inject=renameat2:error=EBUSY:when=1+");
  // A kill carries a signal in place of an error, so FittingError has no part in this option.
  EXPECT_EQ(InjectOption({"getdents64", 2, FaultPoint::kKill}),
            "inject=getdents64:signal=KILL:when=2");
  EXPECT_EQ(FittingError("newfstatat"), "EIO");
}

TEST(FaultSweepTest, ReadsAPointAsItIsWritten) {
  FaultPoint point;
  // The fields are read only after a successful parse, hence the assertion; the same point is then
  // filled again by the second parse.
  ASSERT_TRUE(ParseFaultPoint("renameat2:3:kill", &point));
  EXPECT_EQ(point.syscall, "renameat2");
  EXPECT_EQ(point.occurrence, 3);
  EXPECT_EQ(point.kind, FaultPoint::kKill);
  ASSERT_TRUE(ParseFaultPoint("write:12:from", &point));
  EXPECT_EQ(point.kind, FaultPoint::kFailFromThen);
  // One text for each rule: all three fields present, an occurrence of at least 1, a known kind, a
  // system call that is not empty.
  for (const char* wrong :
       {"write", "write:0:once", "write:1:twice", ":1:once"}) {
    EXPECT_FALSE(ParseFaultPoint(wrong, &point)) << wrong;
  }
}

}  // namespace
