#include "bench/dirty_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/temp_drive.h"

namespace {

TEST(DirtyWriterTest, WritesUntilStoppedAndLeavesNothing) {
  TempDrive drive;
  DirtyWriter writer;
  ASSERT_TRUE(StartDirtyWriter(drive.Root(), 2, 60, &writer));
  struct stat st {};
  // The first megabyte shows once the writer is under way; a writer that
  // ended early fails the test rather than keep it waiting.
  while (stat(writer.file.c_str(), &st) != 0 || st.st_size < (1 << 20)) {
    ASSERT_EQ(waitpid(writer.pid, nullptr, WNOHANG), 0);
    usleep(1000);
  }
  StopDirtyWriter(&writer);
  EXPECT_NE(stat(writer.file.c_str(), &st), 0);
  EXPECT_EQ(writer.pid, -1);
}

}  // namespace
