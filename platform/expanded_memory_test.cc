/*
 * Drives the emulated driver through its public calls and checks status bytes, page counts and the
 * bytes seen through the frame. The driver's state lasts for the whole process, so tests that
 * allocate pages also free them; a leaked handle would lower the free counts a later test expects.
 * Settings come from environment variables, which the fixture resets before each of its tests. The
 * last test needs a fresh call count and therefore runs its sequence as a death test.
 */
#include "platform/expanded_memory.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace dos {
namespace {

class ExpandedMemoryTest : public ::testing::Test {
 protected:
  // Clears both failure settings, so a value left by an earlier test, such as TWEMS_NO_FRAME,
  // cannot make Frame() fail here.
  void SetUp() override {
    UnsetEnv("TWEMS_NO_FRAME");
    UnsetEnv("TWEMS_FAIL_MAP");
    Install("8");
  }
  static void Install(const char* pages) { SetEnv("TWEMS_PAGES", pages); }

  // The frame's host memory.
  static unsigned char* Frame() {
    uint16_t segment = 0;
    unsigned char* frame = nullptr;
    EXPECT_EQ(EmsGetPageFrame(&segment, &frame), kEmsOk);
    return frame;
  }
  // Physical pages lie one after another in the frame, so page 2 starts at byte 32768.
  static unsigned char* Physical(uint8_t page) {
    return Frame() + page * kEmsPageSize;
  }

  TempDrive c_{'C'};
};

TEST_F(ExpandedMemoryTest, TheDeviceOpensExactlyWhileTheDriverIsInstalled) {
  c_.MakeDir("WORK");
  c_.ChangeDir("WORK");
  // The device is recognized by the last part of the path in either letter case, even where the
  // directory does not exist.
  for (const char* name : {"EMMXXXX0", "emmxxxx0", "C:\\WORK\\EmmXxxx0",
                           "C:\\NO\\SUCH\\DIR\\EMMXXXX0"}) {
    SCOPED_TRACE(name);
    File device;
    ASSERT_EQ(OpenFile(name, kOpenReadWrite, &device), kOk);
    EXPECT_EQ(CloseFile(&device), kOk);
    EXPECT_EQ(CloseFile(&device), kFileNotOpen);
  }
  File other;
  EXPECT_EQ(OpenFile("C:\\WORK\\EMMXXXX1", kOpenReadWrite, &other),
            kFileNotFound);

  // With the driver gone the name must fail to open, even though a real file called that now lies
  // in the current directory.
  UnsetEnv("TWEMS_PAGES");
  c_.WriteFile("WORK/EMMXXXX0", "a file of that name is not the driver");
  File device;
  EXPECT_FALSE(EmsInstalled());
  EXPECT_EQ(OpenFile("EMMXXXX0", kOpenReadWrite, &device), kFileNotFound);
  uint16_t handle = 0;
  EXPECT_EQ(EmsAllocatePages(1, &handle), kEmsSoftwareFailure);
  uint16_t segment = 0;
  unsigned char* frame = nullptr;
  EXPECT_EQ(EmsGetPageFrame(&segment, &frame), kEmsSoftwareFailure);
}

TEST_F(ExpandedMemoryTest, AllocationCountsPagesAndReportsShortage) {
  // Four pages make the shortage countable: after 3 are taken 1 is left, so a request for 2 fails
  // and one for 1 succeeds.
  Install("4");
  uint16_t free_pages = 0;
  uint16_t total = 0;
  ASSERT_EQ(EmsPageCounts(&free_pages, &total), kEmsOk);
  EXPECT_EQ(free_pages, 4);
  EXPECT_EQ(total, 4);

  uint16_t handle = 0;
  EXPECT_EQ(EmsAllocatePages(5, &handle), kEmsTooManyPages);
  EXPECT_EQ(EmsAllocatePages(0, &handle), kEmsZeroPages);
  ASSERT_EQ(EmsAllocatePages(3, &handle), kEmsOk);
  EXPECT_NE(handle, 0);
  ASSERT_EQ(EmsPageCounts(&free_pages, &total), kEmsOk);
  EXPECT_EQ(free_pages, 1);
  uint16_t second = 0;
  EXPECT_EQ(EmsAllocatePages(2, &second), kEmsNotEnoughPages);
  ASSERT_EQ(EmsAllocatePages(1, &second), kEmsOk);
  EXPECT_NE(second, handle);

  EXPECT_EQ(EmsDeallocatePages(handle), kEmsOk);
  // The number was valid a moment ago; freeing it makes further use an error until it is handed
  // out again.
  EXPECT_EQ(EmsDeallocatePages(handle), kEmsBadHandle);
  EXPECT_EQ(EmsDeallocatePages(0), kEmsBadHandle);
  EXPECT_EQ(EmsMapHandlePage(handle, 0, 0), kEmsBadHandle);
  ASSERT_EQ(EmsPageCounts(&free_pages, &total), kEmsOk);
  // The second handle still holds 1 of the 4 pages.
  EXPECT_EQ(free_pages, 3);
  EXPECT_EQ(EmsDeallocatePages(second), kEmsOk);
}

TEST_F(ExpandedMemoryTest, LogicalPagesKeepTheirBytesAcrossMappings) {
  uint16_t handle = 0;
  ASSERT_EQ(EmsAllocatePages(3, &handle), kEmsOk);
  // All three pages are written through physical page 0, so each new mapping has to save the bytes
  // of the one before.
  for (uint16_t k = 0; k < 3; ++k) {
    ASSERT_EQ(EmsMapHandlePage(handle, k, 0), kEmsOk);
    std::memset(Physical(0), 'a' + k, kEmsPageSize);
  }
  // Each page shows up again wherever it is mapped, and only its own bytes.
  for (uint16_t k = 0; k < 3; ++k) {
    // Logical pages 0, 1 and 2 go to physical 3, 2 and 1. Page 2 is still mapped at 0 from the
    // first loop, so its bytes must move with it.
    const auto physical = static_cast<uint8_t>(3 - k);
    ASSERT_EQ(EmsMapHandlePage(handle, k, physical), kEmsOk);
  }
  for (uint16_t k = 0; k < 3; ++k) {
    const unsigned char* page = Physical(static_cast<uint8_t>(3 - k));
    EXPECT_EQ(page[0], 'a' + k);
    // First and last byte together show that the whole page was copied.
    EXPECT_EQ(page[kEmsPageSize - 1], 'a' + k);
  }
  // The first values past the end: the handle has logical pages 0 to 2, the frame physical pages 0
  // to 3.
  EXPECT_EQ(EmsMapHandlePage(handle, 3, 0), kEmsLogicalPageRange);
  EXPECT_EQ(EmsMapHandlePage(handle, 0, 4), kEmsPhysicalPageRange);
  EXPECT_EQ(EmsDeallocatePages(handle), kEmsOk);
}

TEST_F(ExpandedMemoryTest, RestorePutsBackTheSavedMapping) {
  uint16_t handle = 0;
  ASSERT_EQ(EmsAllocatePages(2, &handle), kEmsOk);
  ASSERT_EQ(EmsMapHandlePage(handle, 1, 0), kEmsOk);
  std::memset(Physical(0), 'y', kEmsPageSize);
  ASSERT_EQ(EmsSavePageMap(handle), kEmsOk);
  EXPECT_EQ(EmsSavePageMap(handle), kEmsMapAlreadySaved);

  // Logical page 0 displaces page 1, whose "y" bytes go back to the store.
  ASSERT_EQ(EmsMapHandlePage(handle, 0, 0), kEmsOk);
  std::memset(Physical(0), 'x', kEmsPageSize);
  // Pages cannot go while a saved mapping still names them.
  EXPECT_EQ(EmsDeallocatePages(handle), kEmsMapContextError);
  ASSERT_EQ(EmsRestorePageMap(handle), kEmsOk);
  // The restore has written the "x" bytes to page 0's store and loaded page 1 again.
  EXPECT_EQ(Physical(0)[100], 'y');
  // A saved map can be restored once; the first restore used it up.
  EXPECT_EQ(EmsRestorePageMap(handle), kEmsNoSavedMap);
  ASSERT_EQ(EmsMapHandlePage(handle, 0, 1), kEmsOk);
  // The contents written after the save survive, because a restore brings back mappings and not
  // old bytes.
  EXPECT_EQ(Physical(1)[100], 'x');
  EXPECT_EQ(EmsDeallocatePages(handle), kEmsOk);
}

TEST_F(ExpandedMemoryTest, NoFrameSettingFailsTheFrameQueryOnly) {
  SetEnv("TWEMS_NO_FRAME", "1");
  uint16_t segment = 0;
  unsigned char* frame = nullptr;
  EXPECT_EQ(EmsGetPageFrame(&segment, &frame), kEmsSoftwareFailure);
  EXPECT_TRUE(EmsInstalled());
  uint16_t handle = 0;
  ASSERT_EQ(EmsAllocatePages(1, &handle), kEmsOk);
  EXPECT_EQ(EmsDeallocatePages(handle), kEmsOk);
}

// The count of Map Handle Page calls belongs to the process, so the
// sequence runs in a process of its own.
TEST(ExpandedMemoryFailMapTest, OnlyTheKthMapCallOfTheProcessFails) {
  // The threadsafe style starts the test binary again for the child, so its count begins at 0; a
  // plain fork would inherit the calls already made by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnv("TWEMS_PAGES", "2");
        SetEnv("TWEMS_FAIL_MAP", "3");
        uint16_t handle = 0;
        if (EmsAllocatePages(2, &handle) != kEmsOk) std::_Exit(1);
        for (const int k : {0, 1, 0, 1}) {
          // Prints each status in hex. The third call, for logical page 0, gives 80, and the
          // fourth works again.
          fprintf(stderr, "%x ",
                  EmsMapHandlePage(handle, static_cast<uint16_t>(k), 0));
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^0 0 80 0 $");
  // The flag is global, so it is set back for tests that follow.
  GTEST_FLAG_SET(death_test_style, "fast");
}

}  // namespace
}  // namespace dos
