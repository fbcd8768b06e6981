#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace dos {
namespace {

struct SgrCase {
  uint8_t attr;
  const char* sgr;
};

TEST(TerminalTest, DosColoursMapOntoTheAnsiColours) {
  const SgrCase cases[] = {
      {0x07, "\x1b[0m"},         // the starting colours: the terminal's own
      {0x1B, "\x1b[0;96;44m"},   // light cyan on blue
      {0x1E, "\x1b[0;93;44m"},   // yellow on blue
      {0x0F, "\x1b[0;97;40m"},   // white on black
      {0x31, "\x1b[0;34;46m"},   // blue on cyan
      {0x46, "\x1b[0;33;41m"},   // brown on red
      {0x52, "\x1b[0;32;45m"},   // green on magenta
      {0x08, "\x1b[0;90;40m"},   // dark grey
      {0x9C, "\x1b[0;91;104m"},  // light red on light blue
      {0x70, "\x1b[0;30;47m"},   // black on light grey
  };
  for (const SgrCase& c : cases) {
    EXPECT_EQ(SgrOf(c.attr), c.sgr) << "attribute " << int{c.attr};
  }
}

// Runs of bytes that are their own glyphs are copied eight at a time; a
// byte that is not stops them wherever it stands, and glyphs without the
// marks draw the same.
TEST(TerminalTest, EveryByteIsDrawnWhereverItStandsInALine) {
  Glyphs unmarked = Utf8Glyphs();
  std::fill(std::begin(unmarked.as_is), std::end(unmarked.as_is), false);
  unmarked.printable_as_is = false;
  for (const int odd : {0x00, 0x0A, 0x1F, 0x7F, 0x80, 0xC9, 0xFF}) {
    for (std::size_t at = 0; at < 18; ++at) {
      std::string text;
      for (int i = 0; i < 10; ++i) text += " ~";
      text[at] = static_cast<char>(odd);
      const std::string expected = Cp437ToUtf8(text);
      EXPECT_EQ(Drawn(text, Utf8Glyphs()), expected) << odd << " at " << at;
      EXPECT_EQ(Drawn(text, unmarked), expected) << odd << " at " << at;
    }
  }
}

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    for (auto& row : cells_) {
      for (Cell& cell : row) cell = Cell{'.', 0x07};
    }
  }

  // Rows and columns the output positions the cursor at.
  static std::vector<std::pair<int, int>> Positions(const std::string& out) {
    std::vector<std::pair<int, int>> found;
    const std::regex cup("\x1b\\[(\\d+);(\\d+)H");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), cup);
         it != std::sregex_iterator(); ++it) {
      found.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return found;
  }

  ScreenCells cells_;
  bool dirty_[kScreenRows] = {};
};

TEST_F(RenderTest, DrawsOnlyTheDirtyRowsAndPlacesTheCursor) {
  dirty_[5] = true;
  cells_[5][0] = Cell{0xC9, 0x1B};
  const std::string out = RenderRows(cells_, dirty_, false, {80, 25}, 7, 9);
  const auto positions = Positions(out);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0], std::make_pair(6, 1));
  EXPECT_EQ(positions[1], std::make_pair(9, 7));
  EXPECT_EQ(out.find("\x1b[6;1H\x1b[0;96;44m╔\x1b[0m..."), 0u);
  EXPECT_EQ(out.substr(out.size() - 10), "\x1b[0m\x1b[9;7H");
}

// After a scroll, the screen's rows lie in the cells in another order.
TEST_F(RenderTest, RowsAreDrawnInTheOrderOfTheScreen) {
  RowOrder order;
  ScreenCells as_shown;
  for (int row = 0; row < kScreenRows; ++row) {
    order[row] = static_cast<uint8_t>((row + 7) % kScreenRows);
    cells_[row][0] = Cell{static_cast<unsigned char>('A' + row), 0x1E};
  }
  for (int row = 0; row < kScreenRows; ++row) {
    std::copy(std::begin(cells_[order[row]]), std::end(cells_[order[row]]),
              std::begin(as_shown[row]));
  }
  dirty_[3] = true;
  dirty_[20] = true;
  std::string out = "kept";
  AppendRenderedRows(out, cells_, order, dirty_, false, {80, 25}, 1, 5,
                     Utf8Glyphs());
  EXPECT_EQ(out, "kept" + RenderRows(as_shown, dirty_, false, {80, 25}, 1, 5));
  EXPECT_NE(out.find("\x1b[4;1H\x1b[0;93;44mK"), std::string::npos);
}

TEST_F(RenderTest, ClearingTheTerminalDrawsEveryRow) {
  const std::string out = RenderRows(cells_, dirty_, true, {100, 40}, 1, 1);
  EXPECT_EQ(out.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
  EXPECT_EQ(Positions(out).size(), 26u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 80 * 25);
}

TEST_F(RenderTest, ASmallTerminalIsClipped) {
  std::fill(std::begin(dirty_), std::end(dirty_), true);
  const std::string out = RenderRows(cells_, dirty_, false, {40, 10}, 60, 20);
  for (const auto& [row, column] : Positions(out)) {
    EXPECT_LE(row, 10);
    EXPECT_LE(column, 40);
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 40 * 10);
}

TEST_F(RenderTest, AnUnknownSizeCountsAsTheScreensOwn) {
  dirty_[24] = true;
  const std::string out = RenderRows(cells_, dirty_, false, {0, 0}, 80, 25);
  EXPECT_EQ(std::count(out.begin(), out.end(), '.'), 80);
}

struct EndCase {
  TerminalSize size;
  int column;
  int row;
  const char* expected;
};

TEST(TerminalEndTest, LeavesTheCursorOnTheLineAfterTheLastOutput) {
  const EndCase cases[] = {
      {{80, 25}, 1, 9, "\x1b[0m\x1b[9;1H"},     // after a line break
      {{80, 25}, 31, 5, "\x1b[0m\x1b[6;1H"},    // after the title
      {{80, 50}, 12, 25, "\x1b[0m\x1b[26;1H"},  // a taller terminal
      {{80, 25}, 12, 25, "\x1b[0m\x1b[25;1H\r\n"},
      {{80, 10}, 1, 20, "\x1b[0m\x1b[10;1H\r\n"},
  };
  for (const EndCase& c : cases) {
    EXPECT_EQ(RenderEnd(c.size, c.column, c.row), c.expected)
        << c.column << "," << c.row;
  }
}

}  // namespace
}  // namespace dos
