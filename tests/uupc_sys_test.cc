// UUPC_SYS.EXE, the stand-in that tells tw2uupc where UUPC keeps a file,
// run as a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_drive.h"

namespace {

// Google Test builds a new fixture for each test, so GATE starts out empty and a listing of it
// shows just what the test and the program put there.
class UupcSysTest : public ::testing::Test {
 protected:
  UupcSysTest() { drive_.MakeDir("GATE"); }

  ProgramResult UupcSys(const std::vector<std::string>& args,
                        long long file_size_limit = -1) {
    ProgramRun run;
    run.program = BinPath("UUPC_SYS.EXE");
    run.args = args;
    run.cwd = drive_.Host("GATE");
    run.file_size_limit = file_size_limit;
    return RunProgram(run);
  }

  TempDrive drive_;
};

TEST_F(UupcSysTest, WritesThePathIntoTheCurrentDirectory) {
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {{"D.hubsysB0017", "hubsys/D/3y-f!c7\r\n"},
               {"C.gwnodeA001234", "hubsys/C/&v(o6l}y.o\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result =
        UupcSys({"2", "gwnode", "hubsys", "nulo", c.name});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The whole listing is compared, so a leftover temporary file would fail the test as well.
    EXPECT_EQ(drive_.List("GATE"), std::vector<std::string>{"TWOUT.TXT"});
    EXPECT_EQ(drive_.ReadFile("GATE/TWOUT.TXT"), c.answer);
  }
}

// The old answer has 33 bytes and the new one 12. A write that did not cut the file first would
// leave 21 old bytes behind the new line.
TEST_F(UupcSysTest, ReplacesAnEarlierAnswer) {
  drive_.WriteFile("GATE/TWOUT.TXT", "an older and much longer answer\r\n");
  ASSERT_EQ(UupcSys({"2", "gwnode", "hubsys", "nulo", "D.hubsys"}).exit_code,
            0);
  EXPECT_EQ(drive_.ReadFile("GATE/TWOUT.TXT"), "hubsys/D/z\r\n");
}

TEST_F(UupcSysTest, GivesNoAnswerToWhatItCannotPlace) {
  // The cases cover too few and too many words, a first word other than exactly "2" (so "02" fails
  // although the number is equal), "nulo" in capitals, and names that are empty or hold a space,
  // "~" or "/".
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"2", "gwnode", "hubsys", "nulo"},
      {"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017", "extra"},
      {"3", "gwnode", "hubsys", "nulo", "D.hubsysB0017"},
      {"02", "gwnode", "hubsys", "nulo", "D.hubsysB0017"},
      {"2", "gwnode", "hubsys", "NULO", "D.hubsysB0017"},
      {"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017 extra"},
      {"2", "gwnode", "hubsys", "nulo", "D.hubsys~B0017"},
      {"2", "gwnode", "hubsys", "nulo", "D.hubsys/B0017"},
      {"2", "gwnode", "hubsys", "nulo", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProgramResult result = UupcSys(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(drive_.List("GATE").empty());
  }
}

// A refused call leaves the stale file in place, so the exit code, and not the presence of
// TWOUT.TXT, tells a caller whether there is an answer.
TEST_F(UupcSysTest, LeavesAnEarlierAnswerWhenItGivesNone) {
  drive_.WriteFile("GATE/TWOUT.TXT", "hubsys/D/stale\r\n");
  EXPECT_EQ(UupcSys({"2", "gwnode", "hubsys", "nulo", "D.hub sys"}).exit_code,
            1);
  EXPECT_EQ(drive_.ReadFile("GATE/TWOUT.TXT"), "hubsys/D/stale\r\n");
}

// Half an answer would name a wrong place, so a full disk leaves none.
TEST_F(UupcSysTest, LeavesNoAnswerWhenTheWriteFails) {
#ifdef _WIN32
  GTEST_SKIP()
      << "Windows sets no limit on the size of the files a process writes";
#endif
  for (long long limit : {0LL, 5LL}) {
    SCOPED_TRACE(limit);
    const ProgramResult result =
        UupcSys({"2", "gwnode", "hubsys", "nulo", "D.hubsysB0017"}, limit);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(drive_.List("GATE").empty());
  }
}

}  // namespace
