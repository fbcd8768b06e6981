#include "platform/dos_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(ShowFoundTest, AnOrdinarySearchLeavesOutHiddenSystemAndFolders) {
  for (const uint8_t attr : {uint8_t{dos::kHidden}, uint8_t{dos::kSystem},
                             uint8_t{dos::kDirectory}}) {
    dos::DirEntry found;
    EXPECT_FALSE(dos::ShowFound("X", attr, 0, 1, 1, &found)) << int{attr};
    EXPECT_TRUE(dos::ShowFound("X", attr, attr, 1, 1, &found)) << int{attr};
  }
  dos::DirEntry found;
  EXPECT_TRUE(dos::ShowFound("X", dos::kReadOnly | dos::kArchive, 0, 1, 1,
                             &found));
}

TEST(ShowFoundTest, SizesAndAgesAreThoseADosSearchCanTell) {
  dos::DirEntry found;
  ASSERT_TRUE(dos::ShowFound("SPOOL", dos::kDirectory, dos::kDirectory, 4096,
                             -5, &found));
  EXPECT_EQ(found.name, "SPOOL");
  EXPECT_EQ(found.size, 0u);
  EXPECT_EQ(found.age_seconds, 0);
  ASSERT_TRUE(dos::ShowFound("BIG.DAT", dos::kArchive, 0, int64_t{1} << 40,
                             60, &found));
  EXPECT_EQ(found.size, std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(found.attr, dos::kArchive);
  EXPECT_EQ(found.age_seconds, 60);
  EXPECT_EQ(dos::ClampedSize(-1), 0u);
  EXPECT_EQ(dos::ClampedSize(12345), 12345u);
}

}  // namespace
