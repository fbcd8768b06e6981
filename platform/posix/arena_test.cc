/*
 * Takes the arena through its life: reserve, allocate, release to the host, reclaim. The arena
 * belongs to the whole process, so a test may find memory already used by an earlier one and
 * compares with the current base and use. A test that releases must also reclaim, or later
 * allocations would get null.
 */
#include "platform/arena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_error.h"

namespace dos {
namespace {

constexpr std::size_t kCapacity = 8u << 20;
constexpr std::size_t kChunk = 256u << 10;

class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ArenaReserve(kCapacity), kOk); }
};

// How many of the pages of [start, start + length) the host holds in memory.
std::size_t ResidentPages(const unsigned char* start, std::size_t length) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // mincore fills one byte per page, hence the rounding up; it refuses a start that is not on a
  // page boundary.
  std::vector<unsigned char> flags((length + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<unsigned char*>(start), length, flags.data()),
            0);
  std::size_t resident = 0;
  // Only the lowest bit says whether the page is resident.
  for (const unsigned char f : flags) resident += f & 1;
  return resident;
}

TEST_F(ArenaTest, HandsOutAlignedZeroedMemoryUntilFull) {
  unsigned char* base = ArenaBase();
  ASSERT_NE(base, nullptr);
  EXPECT_GE(ArenaCapacity(), kCapacity);
  EXPECT_EQ(ArenaReserve(kCapacity / 2), kOk);
  EXPECT_EQ(ArenaBase(), base);
  // One byte beyond the capacity gives DOS error 8, insufficient memory.
  EXPECT_EQ(ArenaReserve(ArenaCapacity() + 1), 8);

  // In a fresh arena this leaves an odd offset, so the next block has to skip padding to reach its
  // alignment.
  ArenaAllocate(1, 1);
  const std::size_t before = ArenaUsed();
  auto* block = static_cast<unsigned char*>(ArenaAllocate(100, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  // The padding before the block counts as used too.
  EXPECT_EQ(ArenaUsed(), static_cast<std::size_t>(block - base) + 100);
  EXPECT_GT(ArenaUsed(), before);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);

  EXPECT_EQ(ArenaAllocate(ArenaCapacity(), 1), nullptr);
  // An alignment must be a power of two, which 3 is not.
  EXPECT_EQ(ArenaAllocate(8, 3), nullptr);
  struct Pair {
    int a;
    long b;
  };
  Pair* pair = ArenaNew<Pair>(Pair{1, 2});
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->b, 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pair) % alignof(Pair), 0u);
}

TEST_F(ArenaTest, ReleaseReturnsTheMemoryAndReclaimGivesZeroes) {
  auto* chunk = static_cast<unsigned char*>(ArenaAllocate(kChunk, 4096));
  ASSERT_NE(chunk, nullptr);
  // Writing every byte makes the host supply the pages; untouched ones would not count as
  // resident.
  std::memset(chunk, 0x5A, kChunk);
  EXPECT_EQ(ResidentPages(chunk, kChunk), kChunk / 4096);

  ASSERT_EQ(ArenaRelease(), kOk);
  EXPECT_TRUE(ArenaReleased());
  EXPECT_EQ(ResidentPages(chunk, kChunk), 0u);
  EXPECT_EQ(ArenaAllocate(1, 1), nullptr);
  EXPECT_EQ(ArenaRelease(), 8);

  ASSERT_EQ(ArenaReclaim(), kOk);
  EXPECT_FALSE(ArenaReleased());
  EXPECT_EQ(ArenaReclaim(), 8);
  // Steps of 512 probe each 4096-byte page eight times for leftover 0x5A.
  for (std::size_t i = 0; i < kChunk; i += 512) ASSERT_EQ(chunk[i], 0) << i;
  chunk[kChunk - 1] = 1;
  EXPECT_EQ(chunk[kChunk - 1], 1);
}

TEST_F(ArenaTest, AnyTouchWhileReleasedFaults) {
  // Volatile keeps the compiler from dropping accesses whose results go unused.
  auto* first = static_cast<volatile unsigned char*>(ArenaAllocate(1, 1));
  ASSERT_NE(first, nullptr);
  const volatile unsigned char* base = ArenaBase();
  ASSERT_EQ(ArenaRelease(), kOk);
  // The death runs in a child process, so the arena here stays released until the reclaim below.
  EXPECT_DEATH(first[0] = 1, "");
  EXPECT_DEATH(
      {
        const unsigned char seen = base[0];
        (void)seen;
      },
      "");
  ASSERT_EQ(ArenaReclaim(), kOk);
  first[0] = 1;
}

}  // namespace
}  // namespace dos
