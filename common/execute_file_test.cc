#include "common/execute_file.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/temp_drive.h"

namespace {

constexpr char kDataLine[] = "F D.neighbrB0001";

// How the lines of a file end: a line end after each, and what follows
// the last one (a DOS editor's Ctrl-Z).
struct Ending {
  const char* name;
  const char* line_end;
  const char* file_end;
};

constexpr Ending kEndings[] = {
    {"CrLf", "\r\n", ""},
    {"Lf", "\n", ""},
    {"CtrlZ", "\r\n", "\x1A"},
};

// An execute file whose first line has `length` characters before the
// data line, which either follows on that line or stands on its own.
class LongLineTest
    : public ::testing::TestWithParam<std::tuple<int, bool, Ending>> {
 protected:
  int Length() const { return std::get<0>(GetParam()); }
  bool SameLine() const { return std::get<1>(GetParam()); }
  const Ending& End() const { return std::get<2>(GetParam()); }

  std::string Content() const {
    const std::string long_line = "U" + std::string(Length() - 1, 'x');
    const std::string between = SameLine() ? "" : End().line_end;
    return long_line + between + kDataLine + End().line_end + "C rmail sysop" +
           End().line_end + End().file_end;
  }

  TempDrive drive_{'C'};
  LineReader reader_;
};

// The reader hands a long line on in pieces of 255 characters, and each
// piece is a line: one that begins with "F " names the data file.
TEST_P(LongLineTest, EachPieceOfALongLineIsALine) {
  drive_.WriteFile("QB0001.X", Content());
  AssignReader(reader_, "C:\\QB0001.X");
  ASSERT_TRUE(OpenReader(reader_));
  WorkText reference;
  const bool named = ReadDataReference(reader_, reference);
  CloseReader(reader_);
  const bool piece_starts_with_it = Length() % 255 == 0;
  EXPECT_EQ(named, !SameLine() || piece_starts_with_it);
  if (named) {
    EXPECT_EQ(reference.View(), "D.neighbrB0001");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LongLineTest,
    ::testing::Combine(::testing::Values(254, 255, 256, 510, 600),
                       ::testing::Bool(), ::testing::ValuesIn(kEndings)),
    [](const auto& param) {
      return std::to_string(std::get<0>(param.param)) +
             (std::get<1>(param.param) ? "SameLine" : "OwnLine") +
             std::get<2>(param.param).name;
    });

}  // namespace
