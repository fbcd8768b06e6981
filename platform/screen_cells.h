// The 80x25 text screen as cells, each a character and its colours: what
// the console keeps and the terminal draws.
#pragma once

#include <cstdint>

namespace dos {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  unsigned char ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground
};

using ScreenCells = Cell[kScreenRows][kScreenColumns];

}  // namespace dos
