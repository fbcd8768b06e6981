// The tools' host writes on Windows, and what the layer's own read-only
// check stands in for where Wine does not do as Windows does.
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

std::wstring Wide(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

class Win32HostFilesTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// Windows refuses to replace a read-only file; the replacement takes its
// place all the same and keeps its attributes.
TEST_F(Win32HostFilesTest, ReplacingKeepsAReadOnlyFileReadOnly) {
  c_.WriteFile("TW.CFG", "old");
  const std::wstring path = Wide(c_.Host("TW.CFG"));
  // Hidden first: Wine keeps it beside the file, where an ordinary user
  // cannot write once the file is read-only.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(
      path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(dos::ReplaceHostFile(c_.Host("TW.CFG"), "new"), dos::kOk);
  EXPECT_EQ(c_.ReadFile("TW.CFG"), "new");
  const DWORD attributes = GetFileAttributesW(path.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(c_.List(""), std::vector<std::string>{"TW.CFG"});
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32HostFilesTest, AttributesAreTheFileSystemsOwn) {
  dos::AttributeStore store = dos::AttributeStore::kNone;
  ASSERT_EQ(dos::AttributeStoreOf(c_.Root(), &store), dos::kOk);
  EXPECT_EQ(store, dos::AttributeStore::kHostAttributes);
  EXPECT_EQ(dos::AttributeStoreOf(c_.Host("NONE"), &store),
            dos::kFileNotFound);
}

// The layer checks read-only itself because Wine run as root opens such a
// file for writing; on Windows the host refuses as the layer does.
TEST_F(Win32HostFilesTest, WindowsRefusesWritingAReadOnlyFile) {
  if (UnderWineAsRoot()) {
    GTEST_SKIP() << "needs Windows or Wine as an ordinary user: Wine as root "
                    "opens read-only files for writing";
  }
  c_.WriteFile("RO.TXT", "x");
  const std::wstring path = Wide(c_.Host("RO.TXT"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
