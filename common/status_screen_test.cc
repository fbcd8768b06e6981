#include "common/status_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_console.h"
#include "tests/host_env.h"

namespace {

// The high hex digit is the background and the low one the foreground: blue 1 and light cyan 11
// make 0x1B.
constexpr uint8_t kFrame = 0x1B;   // light cyan on blue
constexpr uint8_t kBanner = 0x1E;  // yellow on blue
constexpr uint8_t kText = 0x0F;    // white on black
// What a cell holds after the clear for as long as nothing is written to it.
constexpr uint8_t kStart = 0x07;

// Repeats the banner of status_screen.cc, so a change of wording there has to be made here too,
// along with the length and columns the title test expects.
constexpr char kBannerText[] =
    "  Tarnwick 0.14 - A Fidonet-Internet, Fidonet-Fidonet and Fax Gateway "
    "Package";

std::string Row(int row) { return dos::ScreenRowText(row); }

// Columns count from 1 and string positions from 0, hence the 1 taken off. A part that would run
// past the row's end comes out shorter.
std::string RowPart(int row, int from, int count) {
  return Row(row).substr(static_cast<std::size_t>(from - 1),
                         static_cast<std::size_t>(count));
}

uint8_t Attr(int column, int row) { return dos::ScreenCell(column, row).attr; }

class StatusScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnv("TWCLOCK", "09:05:03");
    dos::ConsoleInit(false);
  }
  void TearDown() override { UnsetEnv("TWCLOCK"); }

  static void ShowConverterScreen() {
    ShowTitle("Tarnwick to FXUUCICO Converter");
    OpenStatusWindow();
  }
};

TEST_F(StatusScreenTest, TitleScreenCellByCell) {
  // Colours left behind by an earlier program must not leak into the clear.
  dos::SetTextAttribute(0x9A);
  ShowTitle("Tarnwick to FXUUCICO Converter");

  EXPECT_EQ(Row(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(Row(4), "\xC8" + std::string(78, '\xCD') + "\xBC");
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(Attr(1, row), kFrame) << row;
    EXPECT_EQ(Attr(80, row), kFrame) << row;
  }
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(Attr(column, 1), kFrame) << column;
    EXPECT_EQ(Attr(column, 4), kFrame) << column;
  }

  const std::string banner = kBannerText;
  // The 77 characters fill columns 2 to 78, so column 79 keeps the frame's blank and colour: 1
  // edge + 77 + 1 blank + 1 edge = 80.
  ASSERT_EQ(banner.size(), 77u);
  EXPECT_EQ(Row(2), "\xBA" + banner + " \xBA");
  for (int column = 2; column <= 78; ++column) {
    EXPECT_EQ(Attr(column, 2), kBanner) << column;
  }
  EXPECT_EQ(Attr(79, 2), kFrame);

  // Without the two edges, position 0 is screen column 2; that is why 2 is added below to find the
  // column of the notice's last character.
  const std::string notice = Row(3).substr(1, 78);
  EXPECT_EQ(Row(3).front(), '\xBA');
  EXPECT_EQ(Row(3).back(), '\xBA');
  EXPECT_EQ(notice.substr(0, 3), "  C");
  EXPECT_EQ(Attr(2, 3), kBanner);
  EXPECT_EQ(Attr(2 + static_cast<int>(notice.find_last_not_of(' ')), 3),
            kBanner);

  const std::string title = "Tarnwick to FXUUCICO Converter";
  EXPECT_EQ(RowPart(5, 1, 31), title + " ");
  EXPECT_EQ(Attr(1, 5), kText);
  EXPECT_EQ(Attr(30, 5), kText);
  // The title has 30 characters, so column 31 is the first one that ShowTitle leaves as the clear
  // made it.
  EXPECT_EQ(Attr(31, 5), kStart & 0x7F);
  for (int row = 6; row <= 25; ++row) {
    EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(Attr(1, row), 0x07) << row;
  }
  // The output position is after the title, in the window from row 5.
  EXPECT_EQ(dos::WhereX(), 31);
  EXPECT_EQ(dos::WhereY(), 1);
  EXPECT_EQ(dos::TextAttribute(), kText);
}

TEST_F(StatusScreenTest, TitlesAreCutAtEightyAndAnEmptyOneLeavesRowFiveBlank) {
  // ShowTitle stores the title in a WorkName of 80 characters, which drops "cut"; without that it
  // would wrap onto row 6.
  ShowTitle(std::string(80, 'T') + "cut");
  EXPECT_EQ(Row(5), std::string(80, 'T'));
  EXPECT_EQ(Row(6), std::string(80, ' '));

  // The clear has to remove the earlier title, because an empty one writes nothing over it.
  ShowTitle("");
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 5), kStart);
  EXPECT_EQ(dos::WhereX(), 1);
}

TEST_F(StatusScreenTest, StatusLineIsTimeTwoSpacesAndMessage) {
  ShowConverterScreen();
  StatusLine("Moving C:\\A as C:\\B", LineKind::kRoutine);
  StatusLine("", LineKind::kRoutine);
  EXPECT_EQ(RowPart(6, 1, 30), "09:05:03  Moving C:\\A as C:\\B ");
  EXPECT_EQ(Attr(1, 6), kText);
  // The empty message: exactly the time and two spaces.
  EXPECT_EQ(Row(7), std::string("09:05:03") + std::string(72, ' '));
  EXPECT_EQ(Attr(10, 7), kText);
  EXPECT_EQ(Attr(11, 7), kStart);
  // Rows not yet written keep the starting colours.
  EXPECT_EQ(Attr(1, 8), kStart);
  EXPECT_EQ(dos::WhereX(), 1);
  EXPECT_EQ(dos::WhereY(), 3);
}

TEST_F(StatusScreenTest, TwentyOneLinesScrollTheWindowOnly) {
  ShowConverterScreen();
  std::string top[5];
  for (int row = 1; row <= 5; ++row) top[row - 1] = Row(row);
  for (int i = 1; i <= 21; ++i) {
    StatusLine("line " + std::to_string(i), LineKind::kRoutine);
  }

  for (int row = 1; row <= 5; ++row) EXPECT_EQ(Row(row), top[row - 1]) << row;
  for (int row = 6; row <= 24; ++row) {
    EXPECT_EQ(RowPart(row, 1, 18), "09:05:03  line " + std::to_string(row - 3) +
                                       std::string(row - 3 < 10 ? 2 : 1, ' '))
        << row;
  }
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Attr(1, 25), kText);
  EXPECT_EQ(dos::WhereY(), 20);
}

TEST_F(StatusScreenTest, TheTwentiethLineAlreadyLeavesRowTwentyFiveBlank) {
  ShowConverterScreen();
  for (int i = 1; i <= 20; ++i) {
    StatusLine("line " + std::to_string(i), LineKind::kRoutine);
  }
  EXPECT_EQ(RowPart(6, 1, 17), "09:05:03  line 2 ");
  EXPECT_EQ(RowPart(24, 1, 17), "09:05:03  line 20");
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

TEST_F(StatusScreenTest, LongLinesWrapAndAreCutAt255) {
  ShowConverterScreen();
  StatusLine(std::string(70, 'a') + std::string(20, 'b'), LineKind::kRoutine);
  EXPECT_EQ(Row(6), "09:05:03  " + std::string(70, 'a'));
  EXPECT_EQ(RowPart(7, 1, 21), std::string(20, 'b') + " ");
  EXPECT_EQ(dos::WhereY(), 3);

  StatusLine(std::string(250, 'x'), LineKind::kRoutine);
  // 10 + 245 = 255 characters: three full rows and 15 more.
  EXPECT_EQ(Row(8), "09:05:03  " + std::string(70, 'x'));
  EXPECT_EQ(Row(9), std::string(80, 'x'));
  EXPECT_EQ(Row(10), std::string(80, 'x'));
  EXPECT_EQ(Row(11), std::string(15, 'x') + std::string(65, ' '));
  EXPECT_EQ(dos::WhereY(), 7);
}

// The time is put together once a second; each change of the clock, in
// any of its fields, shows.
TEST_F(StatusScreenTest, EachLineShowsTheTimeItWasWritten) {
  ShowConverterScreen();
  const char* const clock[] = {"23:59:59", "00:00:00", "00:00:00",
                               "00:00:01", "00:01:01", "01:01:01",
                               "01:01:01", "01:01:00"};
  for (const char* now : clock) {
    SetEnv("TWCLOCK", now);
    StatusLine("x", LineKind::kRoutine);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(RowPart(6 + i, 1, 11), std::string(clock[i]) + "  x") << i;
  }
}

}  // namespace
