/*
 * Checks the console through its public calls against the screen model alone. The console is one
 * global object, so the fixture restarts it before each test, with drawing off so that writes end
 * in the model. Cells and row texts are read back in screen coordinates, while WhereX and WhereY
 * count from the window's corner, so a test that sets a window uses both.
 */
#include "platform/dos_console.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleInit(false); }

  // Takes 1-based inclusive columns: 10 to 20 becomes substr(9, 11).
  static std::string RowPart(int row, int from, int to) {
    return ScreenRowText(row).substr(static_cast<std::size_t>(from - 1),
                                     static_cast<std::size_t>(to - from + 1));
  }
};

TEST_F(ConsoleTest, StartsBlankInTheStartingColours) {
  EXPECT_EQ(StartAttribute(), 0x07);
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
  EXPECT_EQ(ScreenCell(80, 25).attr, 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ConsoleTest, ColoursMakeTheAttribute) {
  SetTextColor(14);
  SetTextBackground(1);
  EXPECT_EQ(TextAttribute(), 0x1E);
  SetTextColor(15);
  SetTextBackground(0);
  EXPECT_EQ(TextAttribute(), 0x0F);
  ASSERT_EQ(ConsoleWrite("A"), 0);
  EXPECT_EQ(ScreenCell(1, 1).ch, 'A');
  EXPECT_EQ(ScreenCell(1, 1).attr, 0x0F);
}

TEST_F(ConsoleTest, WrapsAtTheWindowsRightEdge) {
  SetWindow(10, 5, 20, 8);
  // The window is 11 columns wide, so A to K fill row 5 and the other four letters leave the
  // cursor in window column 5.
  ASSERT_EQ(ConsoleWrite("ABCDEFGHIJKLMNO"), 0);
  EXPECT_EQ(RowPart(5, 10, 20), "ABCDEFGHIJK");
  EXPECT_EQ(RowPart(6, 10, 13), "LMNO");
  EXPECT_EQ(ScreenCell(21, 5).ch, ' ');
  EXPECT_EQ(ScreenCell(9, 6).ch, ' ');
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleTest, TheEightiethCharacterMovesToTheNextRow) {
  ASSERT_EQ(ConsoleWrite(std::string(80, 'x')), 0);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(ScreenRowText(2), std::string(80, ' '));
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
  ASSERT_EQ(ConsoleWrite("above"), 0);
  SetWindow(1, 3, 80, 5);
  ASSERT_EQ(ConsoleWrite("one\r\ntwo\r\nthree"), 0);
  SetTextBackground(4);
  // The cursor already stands on the window's bottom row, so this line feed scrolls rows 3 to 5
  // and blanks the last with 4 << 4 | 7 = 0x47.
  ASSERT_EQ(ConsoleWrite("\r\n"), 0);
  EXPECT_EQ(RowPart(1, 1, 5), "above");
  EXPECT_EQ(RowPart(3, 1, 3), "two");
  EXPECT_EQ(RowPart(4, 1, 5), "three");
  EXPECT_EQ(ScreenRowText(5), std::string(80, ' '));
  // The new bottom row is blank in the current colours.
  EXPECT_EQ(ScreenCell(1, 5).attr, 0x47);
  EXPECT_EQ(ScreenCell(80, 5).attr, 0x47);
  EXPECT_EQ(ScreenCell(1, 4).attr, 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(ConsoleTest, ScrollingKeepsTheColumnsBesideANarrowWindow) {
  ASSERT_EQ(ConsoleWrite(std::string(80 * 3, '#')), 0);
  SetWindow(5, 1, 10, 3);
  // Two line feeds reach the window's bottom row and the third scrolls. Cells are copied here,
  // since turning whole rows would take the # beside the window along.
  ASSERT_EQ(ConsoleWrite("\n\n\n"), 0);
  EXPECT_EQ(ScreenRowText(3),
            "####" + std::string(6, ' ') + std::string(70, '#'));
  EXPECT_EQ(ScreenRowText(1), std::string(80, '#'));
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheWindowScrolls) {
  SetWindow(1, 24, 80, 25);
  ASSERT_EQ(ConsoleWrite("first\r\n"), 0);
  // The wrap comes as the last cell is filled, not with the next character, so the z row moves up
  // at once and pushes out "first".
  ASSERT_EQ(ConsoleWrite(std::string(80, 'z')), 0);
  EXPECT_EQ(ScreenRowText(24), std::string(80, 'z'));
  EXPECT_EQ(ScreenRowText(25), std::string(80, ' '));
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleTest, ClearScreenClearsTheWindowInTheCurrentColours) {
  // One short of the full 2000, because filling the last cell would scroll the screen.
  ASSERT_EQ(ConsoleWrite(std::string(80 * 25 - 1, '*')), 0);
  SetWindow(3, 2, 6, 4);
  SetTextBackground(1);
  GotoXY(2, 2);
  ClearScreen();
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(RowPart(2, 1, 8), "**    **");
  EXPECT_EQ(RowPart(4, 1, 8), "**    **");
  EXPECT_EQ(RowPart(5, 1, 8), "********");
  EXPECT_EQ(ScreenCell(3, 3).attr, 0x17);
  EXPECT_EQ(ScreenCell(7, 3).attr, 0x07);
}

TEST_F(ConsoleTest, GotoXYIsRelativeToTheWindowAndIgnoresPlacesOutsideIt) {
  SetWindow(1, 6, 80, 25);
  GotoXY(5, 2);
  ASSERT_EQ(ConsoleWrite("x"), 0);
  EXPECT_EQ(ScreenCell(5, 7).ch, 'x');
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 2);
  // The window is 20 rows by 80 columns, so these three places lie just outside it.
  GotoXY(1, 21);
  GotoXY(81, 1);
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleTest, SetWindowMovesTheCursorHomeAndRefusesABadWindow) {
  SetWindow(1, 5, 80, 25);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  ASSERT_EQ(ConsoleWrite("x"), 0);
  EXPECT_EQ(ScreenCell(1, 5).ch, 'x');
  // Each of these is dropped whole, so window and cursor stay and y lands right after x.
  SetWindow(10, 5, 9, 25);
  SetWindow(1, 0, 80, 25);
  SetWindow(1, 5, 81, 25);
  ASSERT_EQ(ConsoleWrite("y"), 0);
  EXPECT_EQ(ScreenCell(2, 5).ch, 'y');
}

TEST_F(ConsoleTest, CarriageReturnAndBackspaceMoveWithinTheRow) {
  SetWindow(3, 1, 80, 25);
  // X replaces a, the second backspace stops at the window's left edge, and Y then replaces X.
  ASSERT_EQ(ConsoleWrite("abc\rX\b\bY\b"), 0);
  EXPECT_EQ(RowPart(1, 1, 6), "  Ybc ");
  EXPECT_EQ(WhereX(), 1);
}

TEST_F(ConsoleTest, OtherControlBytesAreCharactersOnTheScreen) {
  // The length is given because a plain C string would end at the zero byte.
  ASSERT_EQ(ConsoleWrite(std::string("\x1b\x01\x00", 3)), 0);
  EXPECT_EQ(ScreenCell(1, 1).ch, 0x1B);
  EXPECT_EQ(ScreenCell(2, 1).ch, 0x01);
  EXPECT_EQ(ScreenCell(3, 1).ch, 0x00);
  EXPECT_EQ(WhereX(), 4);
}

// Characters are put eight at a time; a control among them still acts
// where it stands, and bytes below the controls' or above ASCII's are
// characters.
TEST_F(ConsoleTest, ControlsActWhereverTheyStandInALongText) {
  // 0x0C and 0x0E lie on either side of the carriage return, 0x0D; 0xDB has its top bit set.
  const std::string odd = "\x01\x0C\x0E\xDB";
  // Lengths 0 to 17 put the line break at every offset of an eight-byte step, and beyond two full
  // steps.
  for (std::size_t at = 0; at < 18; ++at) {
    ConsoleInit(false);
    SetTextAttribute(0x1E);
    const std::string before(at, 'a');
    const std::string after = std::string(13, 'b') + odd + "c";
    ASSERT_EQ(ConsoleWrite(before + "\r\n" + after), 0);
    EXPECT_EQ(ScreenRowText(1), before + std::string(80 - at, ' ')) << at;
    EXPECT_EQ(RowPart(2, 1, 19), after + " ") << at;
    const int end = static_cast<int>(at);
    // With nothing before the break, ScreenCell would clamp column 0 to column 1, which still has
    // the starting colours.
    if (end > 0) {
      EXPECT_EQ(ScreenCell(end, 1).attr, 0x1E) << at;
    }
    EXPECT_EQ(ScreenCell(end + 1, 1).attr, 0x07) << at;
    EXPECT_EQ(ScreenCell(18, 2).attr, 0x1E) << at;
    EXPECT_EQ(ScreenCell(19, 2).attr, 0x07) << at;
    EXPECT_EQ(WhereX(), 19);
    EXPECT_EQ(WhereY(), 2);
  }
}

TEST_F(ConsoleTest, ConsoleInitStartsAFreshScreen) {
  SetWindow(5, 5, 10, 10);
  SetTextAttribute(0x1E);
  ASSERT_EQ(ConsoleWrite("x"), 0);
  ConsoleInit(false);
  EXPECT_EQ(ScreenCell(5, 5).ch, ' ');
  EXPECT_EQ(TextAttribute(), 0x07);
  ASSERT_EQ(ConsoleWrite("y"), 0);
  EXPECT_EQ(ScreenCell(1, 1).ch, 'y');
}

}  // namespace
}  // namespace dos
