#include "platform/dos_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "tests/temp_drive.h"

namespace {

struct SplitCase {
  const char* path;
  bool names_drive;
  char drive;
  bool absolute;
  std::vector<std::string> folders;
  const char* last;
};

class SplitDosPathTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitDosPathTest, TakesThePathApartAsDosDoes) {
  const SplitCase& c = GetParam();
  const dos::DosPathParts parts = dos::SplitDosPath(c.path);
  EXPECT_EQ(parts.names_drive, c.names_drive);
  EXPECT_EQ(parts.drive, c.drive);
  EXPECT_EQ(parts.absolute, c.absolute);
  EXPECT_EQ(std::vector<std::string>(parts.folders.begin(),
                                     parts.folders.end()),
            c.folders);
  EXPECT_EQ(parts.last, c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitDosPathTest,
    testing::Values(SplitCase{"c:\\GATE\\SPOOL\\X.DAT", true, 'C', true,
                              {"", "GATE", "SPOOL"}, "X.DAT"},
                    SplitCase{"C:SPOOL/X", true, 'C', false, {"SPOOL"}, "X"},
                    SplitCase{"GATE\\", false, 0, false, {"GATE"}, ""},
                    SplitCase{"\\", false, 0, true, {""}, ""},
                    SplitCase{"", false, 0, false, {}, ""},
                    SplitCase{"D:", true, 'D', false, {}, ""},
                    SplitCase{"A\\..\\B", false, 0, false, {"A", ".."}, "B"}),
    [](const testing::TestParamInfo<SplitCase>& param) {
      return "Path" + std::to_string(param.index);
    });

TEST(DosPathsTest, FolderLevelsResolveWithoutRegardToCase) {
  TempDrive drive;
  drive.MakeDir("Gate/Spool");
  std::string host;
  ASSERT_EQ(dos::FolderOf("C:\\GATE\\SPOOL\\", &host), dos::kOk);
  const std::string spelled = dos::JoinHost("Gate", "Spool");
  ASSERT_GT(host.size(), spelled.size());
  EXPECT_EQ(host.substr(host.size() - spelled.size()), spelled);
  EXPECT_EQ(dos::FolderOf("C:\\GATE\\NONE", &host), dos::kPathNotFound);
}

TEST(DosPathsTest, AFileIsNoFolderAndAWildcardLevelMatchesNothing) {
  TempDrive drive;
  drive.MakeDir("GATE");
  drive.WriteFile("GATE/JOB.DAT", "x");
  std::string host;
  EXPECT_EQ(dos::FolderOf("C:\\GATE\\JOB.DAT", &host), dos::kPathNotFound);
  dos::DosLocation where;
  EXPECT_EQ(dos::Locate("C:\\GAT?\\JOB.DAT", &where), dos::kPathNotFound);
  ASSERT_EQ(dos::Locate("C:\\GAT?\\JOB.DAT", &where, true), dos::kOk);
  EXPECT_EQ(where.name, "JOB.DAT");
}

TEST(DosPathsTest, DotsFoldIntoTheLevelsAboveThem) {
  TempDrive drive;
  drive.MakeDir("GATE/SPOOL");
  dos::DosLocation where;
  ASSERT_EQ(dos::Locate("C:\\GATE\\SPOOL\\..", &where), dos::kOk);
  EXPECT_EQ(where.name, "GATE");
  std::string up;
  std::string spool;
  ASSERT_EQ(dos::FolderOf("C:\\GATE\\SPOOL\\..\\SPOOL", &up), dos::kOk);
  ASSERT_EQ(dos::FolderOf("C:\\GATE\\SPOOL", &spool), dos::kOk);
  EXPECT_EQ(up, spool);
  ASSERT_EQ(dos::Locate("C:\\GATE\\..\\..", &where), dos::kOk);
  EXPECT_EQ(where.name, "");
}

TEST(DosPathsTest, AMoveToAnotherDriveIsToldApartFromOneToNoDrive) {
  TempDrive c('C');
  TempDrive d('D');
  EXPECT_EQ(dos::SameDrive("C:\\A", "c:\\B"), dos::kOk);
  EXPECT_EQ(dos::SameDrive("C:\\A", "D:\\B"), dos::kNotSameDevice);
  EXPECT_EQ(dos::SameDrive("C:\\A", "Q:\\B"), dos::kInvalidDrive);
}

TEST(DosPathsTest, OnlyTheLastLevelNamesTheExpandedMemoryDevice) {
  EXPECT_TRUE(dos::NamesEmsDevice("emmxxxx0"));
  EXPECT_TRUE(dos::NamesEmsDevice("C:\\GATE\\EMMXXXX0"));
  EXPECT_TRUE(dos::NamesEmsDevice("C:EmmXXXX0"));
  EXPECT_FALSE(dos::NamesEmsDevice("C:\\EMMXXXX0\\X"));
  EXPECT_FALSE(dos::NamesEmsDevice("EMMXXXX0.SYS"));
}

}  // namespace
