#include "common/gateway_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "tests/temp_drive.h"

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

namespace {

class JobFilesTest : public ::testing::Test {
 protected:
  TempDrive c_{'C'};
};

// Where the tests' transport keeps a file: its name, in upper case, in
// C:\OUT\ (the gateway's own folder for "SAME.*").
bool OutPlace(std::string_view found_name, std::string_view, WorkText& target) {
  const WorkText name = UpperText(found_name);
  target = WorkText(Concat(name.View().starts_with("SAME.") ? "C:\\GATE\\"
                                                            : "C:\\OUT\\",
                           name));
  return true;
}

TEST_F(JobFilesTest, GathersTheKindsInOrderAndLeavesOutAFileAtItsPlace) {
  for (const char* name :
       {"1a000123.cmd", "1A000123.DAT", "1A000123.TXT", "1A000124.XQT",
        "SAME.DAT", "SAME.CMD"}) {
    c_.WriteFile(std::string("GATE/") + name, name);
  }
  std::vector<JobFile> files;
  EXPECT_TRUE(GatherJobFiles("C:\\GATE\\", "1A000123", OutPlace, files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].kind, ".DAT");
  EXPECT_EQ(files[0].source, "C:\\GATE\\1A000123.DAT");
  EXPECT_EQ(files[0].target, "C:\\OUT\\1A000123.DAT");
  EXPECT_EQ(files[1].kind, ".CMD");
  EXPECT_EQ(files[1].source, "C:\\GATE\\1a000123.cmd");
  EXPECT_EQ(files[1].target, "C:\\OUT\\1A000123.CMD");

  files.clear();
  EXPECT_TRUE(GatherJobFiles("C:\\GATE\\", "same", OutPlace, files));
  EXPECT_TRUE(files.empty());
}

// A file without a place keeps the job back, and the others are asked
// about all the same.
TEST_F(JobFilesTest, AFileWithoutAPlaceKeepsTheJobAndTheOthersAreAsked) {
  for (const char* kind : {".DAT", ".XQT", ".CMD"}) {
    c_.WriteFile(std::string("GATE/1A000123") + kind, kind);
  }
  std::vector<std::string> asked;
  std::vector<JobFile> files;
  EXPECT_FALSE(GatherJobFiles(
      "C:\\GATE\\", "1A000123",
      [&asked](std::string_view found_name, std::string_view kind,
               WorkText& target) {
        asked.emplace_back(found_name);
        return kind != ".XQT" && OutPlace(found_name, kind, target);
      },
      files));
  EXPECT_EQ(asked, (std::vector<std::string>{"1A000123.DAT", "1A000123.XQT",
                                             "1A000123.CMD"}));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].kind, ".CMD");
}

// A place is the file's own when it holds just what the file would put
// there; anything else there, or another file of the job bound for it,
// keeps the job waiting.
TEST(TakenPlaceTest, APlaceIsTakenUnlessItHoldsTheFilesOwnBytes) {
  const struct {
    const char* what;
    const char* at_data_place;     // nullptr: nothing there
    const char* at_command_place;  // nullptr: nothing there
    bool data_bound_for_command;   // the data file's target is the command's
    int taken;                     // index of the file returned, -1: none
    bool data_own;
    bool command_own;
  } cases[] = {
      {"both free", nullptr, nullptr, false, -1, false, false},
      {"the data file's own bytes", "data", nullptr, false, -1, true, false},
      {"other bytes", "other", nullptr, false, 0, false, false},
      {"the rewritten command file", nullptr, "rewritten", false, -1, false,
       true},
      {"the gateway's command file", nullptr, "command", false, 1, false,
       false},
      {"one place for two files", nullptr, nullptr, true, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDrive drive('C');
    drive.WriteFile("GATE/1A000123.DAT", "data");
    drive.WriteFile("GATE/1A000123.CMD", "command");
    drive.MakeDir("OUT");
    if (c.at_data_place != nullptr) {
      drive.WriteFile("OUT/1A000123.DAT", c.at_data_place);
    }
    if (c.at_command_place != nullptr) {
      drive.WriteFile("OUT/1A000123.CMD", c.at_command_place);
    }
    std::vector<JobFile> files = {
        {".DAT", "C:\\GATE\\1A000123.DAT",
         c.data_bound_for_command ? "C:\\OUT\\1A000123.CMD"
                                  : "C:\\OUT\\1A000123.DAT",
         false},
        {".CMD", "C:\\GATE\\1A000123.CMD", "c:\\out\\1a000123.cmd", false},
    };
    const JobFile* taken = TakenPlace(files, &files[1], "rewritten");
    EXPECT_EQ(taken, c.taken < 0 ? nullptr : &files[c.taken]);
    EXPECT_EQ(files[0].over_own, c.data_own);
    if (c.taken != 0) {
      EXPECT_EQ(files[1].over_own, c.command_own);
    }
  }
}

}  // namespace
