/*
 * Runs the text helpers through tables of PathCase, input and wanted result, many of them at the
 * length limits. FileExists is tried on files the fixture puts on a temporary drive C, made anew
 * for each test. Tests that set PATH create a SavedPath first, since the environment is shared by
 * the whole process.
 */
#include "common/path_helpers.h"


#include <string>

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "tests/host_env.h"
#include "tests/temp_drive.h"

namespace {

struct PathCase {
  std::string in;
  std::string want;
};

TEST(AddBackslashTest, EndsANonEmptyTextInOneBackslash) {
  // 3 + 76 characters already fill the capacity of 79, so the added backslash finds no room and
  // the text comes back unchanged.
  const std::string full79 = "C:\\" + std::string(76, 'A');
  const PathCase cases[] = {
      {"", ""},
      {"C:\\X\\", "C:\\X\\"},
      {"C:\\X", "C:\\X\\"},
      {"C:", "C:\\"},
      {full79, full79},
  };
  for (const PathCase& c : cases) EXPECT_EQ(AddBackslash(c.in), c.want) << c.in;
}

TEST(DirPartTest, KeepsEverythingUpToTheLastSeparator) {
  // The directory part has 3 + 70 + 1 = 74 characters; the cut to 67 leaves "C:\" and 64 D's, with
  // no backslash at the end.
  const std::string deep = "C:\\" + std::string(70, 'D') + "\\NAME.TXT";
  const PathCase cases[] = {
      {"C:\\GATE\\SPOOL\\X_0012", "C:\\GATE\\SPOOL\\"},
      {"C:FILE.TXT", "C:"},
      {"FILE.TXT", ""},
      {"C:\\X\\", "C:\\X\\"},
      {"\\A\\B", "\\A\\"},
      {deep, deep.substr(0, 67)},
  };
  for (const PathCase& c : cases) EXPECT_EQ(DirPart(c.in), c.want) << c.in;
}

TEST(NamePartTest, GivesTheLastLevelAsEightDotThree) {
  const PathCase cases[] = {
      {"C:\\X\\ABCDEFGHIJ.TEXT", "ABCDEFGH.TEX"},
      {"C:\\X\\A.B.C", "A.B.C"},
      {"C:\\X\\", ""},
      {"C:FILE.TXT", "FILE.TXT"},
      {"X_0012", "X_0012"},
      {"C:\\X\\.DAT", ".DAT"},
      {"*.*", "*.*"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(NamePart(c.in), c.want) << c.in;
}

TEST(DosFileNameTest, DropsForbiddenCharactersAndDots) {
  // The cut to 12 comes before the filter: "-.09@AZ^_`az{}~" first loses "{}~", then its dot, and
  // the 11 left are split 8 and 3. The literal with "\xFF" is in two pieces because a "b" right
  // after it would be read as a hex digit.
  const PathCase cases[] = {
      {"uunet.a", "uuneta"},
      {"MY*FILE?.TXT", "MYFILETX.T"},
      {"a<b>c", "abc"},
      {"", ""},
      {"abc defghijk", "abcdefgh.ijk"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGH.IJK"},
      {"hubsys", "hubsys"},
      {"a\"*+,/:;<=b", "ab"},
      {"a>?[\\]|\x7F\x80\xFF" "b", "ab"},
      {"a\x01\t\r b", "ab"},
      {"!#$%&'()", "!#$%&'()"},
      {"-.09@AZ^_`az{}~", "-09@AZ^_.`az"},
      {"{}~", "{}~"},
      {"12345678", "12345678"},
      {"123456789", "12345678.9"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(DosFileName(c.in), c.want) << c.in;
}

// PATH is restored when the test ends.
class SavedPath {
 public:
  SavedPath() {
    had_ = EnvValue("PATH", &value_);
  }
  ~SavedPath() {
    if (had_) {
      SetEnv("PATH", value_);
    } else {
      UnsetEnv("PATH");
    }
  }

 private:
  // Tells an unset PATH from an empty one, so that the destructor can put back either state.
  bool had_ = false;
  std::string value_;
};

class FileExistsTest : public ::testing::Test {
 protected:
  TempDrive drive_{'C'};
};

TEST_F(FileExistsTest, FindsOrdinaryFilesByNameOrPattern) {
  drive_.WriteFile("X/JOB.DAT", "data");
  drive_.WriteFile("X/README", "");
  EXPECT_TRUE(FileExists(PathSearch::kNone, "C:\\X\\JOB.DAT"));
  EXPECT_TRUE(FileExists(PathSearch::kNone, "c:\\x\\job.dat"));
  EXPECT_TRUE(FileExists(PathSearch::kNone, "C:\\X\\*.DAT"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\*.XQT"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\OTHER.DAT"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\MISSING\\JOB.DAT"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "Q:\\X\\JOB.DAT"));
}

TEST_F(FileExistsTest, DirectoriesAreNoFiles) {
  drive_.MakeDir("X/SUB");
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\SUB"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\*.*"));
}

TEST_F(FileExistsTest, HiddenFileCountsOnlyThroughTheSearchAlongPath) {
  drive_.WriteFile("X/SECRET.DAT", "data");
  ASSERT_EQ(dos::SetAttributes("C:\\X\\SECRET.DAT", dos::kHidden), 0);
  const SavedPath saved;
  SetEnv("PATH", "");
  // FindFirst with attribute 0 passes over hidden files, while the search along PATH first asks
  // for the attributes of the name itself and refuses only directories and volume labels.
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\SECRET.DAT"));
  EXPECT_FALSE(FileExists(PathSearch::kNone, "C:\\X\\*.DAT"));
  EXPECT_TRUE(FileExists(PathSearch::kAlongPath, "C:\\X\\SECRET.DAT"));
}

TEST_F(FileExistsTest, SearchPathTriesEachDirectoryOfPath) {
  drive_.WriteFile("TOOLS/PROG.EXE", "");
  drive_.WriteFile("BIN/OTHER.EXE", "");
  drive_.MakeDir("BIN/PROG.EXE");
  drive_.MakeDir("WORK");
  drive_.ChangeDir("WORK");
  const SavedPath saved;
  // For PROG.EXE the directory of that name in BIN is refused, the empty entry is skipped, and
  // TOOLS, which has its backslash already, gives the match.
  SetEnv("PATH", "C:\\BIN;;C:\\TOOLS\\");
  EXPECT_FALSE(FileExists(PathSearch::kNone, "PROG.EXE"));
  EXPECT_TRUE(FileExists(PathSearch::kAlongPath, "PROG.EXE"));
  EXPECT_TRUE(FileExists(PathSearch::kAlongPath, "OTHER.EXE"));
  EXPECT_FALSE(FileExists(PathSearch::kAlongPath, "NONE.EXE"));
}

}  // namespace
