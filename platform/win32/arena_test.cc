// The arena on Windows: its used pages are decommitted while a child runs,
// at the same address, and come back as zeroes.
#include "platform/arena.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/dos_error.h"

namespace dos {
namespace {

constexpr std::size_t kCapacity = 8u << 20;
constexpr std::size_t kChunk = 256u << 10;

DWORD StateOf(const void* address) {
  MEMORY_BASIC_INFORMATION info;
  EXPECT_EQ(VirtualQuery(address, &info, sizeof info), sizeof info);
  return info.State;
}

TEST(Win32ArenaTest, ReleaseDecommitsTheUsedPagesAndReclaimGivesZeroes) {
  ASSERT_EQ(ArenaReserve(kCapacity), kOk);
  auto* chunk = static_cast<unsigned char*>(ArenaAllocate(kChunk, 4096));
  ASSERT_NE(chunk, nullptr);
  std::memset(chunk, 0x5A, kChunk);
  ASSERT_EQ(ArenaRelease(), kOk);
  EXPECT_EQ(StateOf(chunk), static_cast<DWORD>(MEM_RESERVE));
  EXPECT_EQ(StateOf(chunk + kChunk - 1), static_cast<DWORD>(MEM_RESERVE));
  EXPECT_EQ(ArenaAllocate(1, 1), nullptr);
  ASSERT_EQ(ArenaReclaim(), kOk);
  EXPECT_EQ(StateOf(chunk), static_cast<DWORD>(MEM_COMMIT));
  for (std::size_t i = 0; i < kChunk; i += 512) ASSERT_EQ(chunk[i], 0) << i;
  chunk[kChunk - 1] = 1;
  EXPECT_EQ(chunk[kChunk - 1], 1);
}

}  // namespace
}  // namespace dos
