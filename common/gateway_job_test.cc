/*
 * Checks that a name gives up its stem for the three job kinds in upper, lower or mixed case, and
 * that a stem counts as new once.
 */
#include "common/gateway_job.h"

#include <gtest/gtest.h>

namespace {

TEST(GatewayStemTest, TakesTheStemOfTheJobKindsOnly) {
  const struct {
    const char* name;
    bool is_job;
    const char* stem;
  } cases[] = {
      {"1A000123.CMD", true, "1A000123"},
      {"1a000123.dat", true, "1a000123"},
      {"1A000123.Xqt", true, "1A000123"},
      {"1A000123.TXT", false, ""},
      {"1A000123.CM", false, ""},
      {"1A000123", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileName stem;
    EXPECT_EQ(GatewayStem(c.name, stem), c.is_job);
    if (c.is_job) {
      EXPECT_EQ(stem.View(), c.stem);
    }
  }
}

TEST(HandledStemsTest, EachStemIsNewOnceWhateverItsCaseOrOrder) {
  HandledStems stems;
  EXPECT_TRUE(stems.Note("1A000123"));
  EXPECT_TRUE(stems.Note("1A000124"));
  EXPECT_FALSE(stems.Note("1a000123"));
  // The shorter stem packs with a zero last byte, so it sorts before both stems noted so far and
  // takes the insert path.
  EXPECT_TRUE(stems.Note("1A00012"));
  EXPECT_TRUE(stems.Note("0Z"));
  EXPECT_FALSE(stems.Note("1A00012"));
  EXPECT_FALSE(stems.Note("0z"));
  EXPECT_FALSE(stems.Note("1A000124"));
  EXPECT_EQ(stems.Size(), 4u);
}

}  // namespace
