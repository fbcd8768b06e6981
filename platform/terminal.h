// Drawing the screen model on a terminal with ECMA-48 sequences. Screen row
// r is terminal row r; whatever lies beyond the terminal's size is clipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_cells.h"

namespace dos {

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
};

// How each code page 437 byte reaches the terminal: its bytes in the
// terminal's character set.
struct Glyphs {
  std::string of[256];
  // The bytes that are their own glyph, which a drawing copies in runs,
  // and whether all of ASCII's printable ones (' ' to '~') are. Nothing is
  // marked until NoteBytesAsIs: the marks only save time.
  bool as_is[256] = {};
  bool printable_as_is = false;
};
// Marks in `glyphs` each byte that is its own glyph.
void NoteBytesAsIs(Glyphs& glyphs);
// The glyphs in UTF-8.
const Glyphs& Utf8Glyphs();
// Text of code page 437 bytes as the terminal shows it.
std::string Drawn(std::string_view text, const Glyphs& glyphs);
// The same, added at the end of `out`.
void AppendDrawn(std::string& out, std::string_view text,
                 const Glyphs& glyphs);

// Select Graphic Rendition for a DOS attribute. The starting attribute 0x07
// is drawn in the terminal's own default colours.
std::string SgrOf(uint8_t attr);

// Draws the rows marked in `dirty` (all rows after a clear of the whole
// terminal), then puts the terminal's cursor at the model's cursor (screen
// coordinates) and leaves the colours reset.
std::string RenderRows(const ScreenCells& cells,
                       const bool (&dirty)[kScreenRows], bool clear_terminal,
                       TerminalSize size, int cursor_column, int cursor_row,
                       const Glyphs& glyphs = Utf8Glyphs());
// The same for a screen whose row r (counted from 0) is cells[order[r]],
// as a scroll leaves it, and added at the end of `out`.
using RowOrder = uint8_t[kScreenRows];
void AppendRenderedRows(std::string& out, const ScreenCells& cells,
                        const RowOrder& order,
                        const bool (&dirty)[kScreenRows], bool clear_terminal,
                        TerminalSize size, int cursor_column, int cursor_row,
                        const Glyphs& glyphs);

// What ends the program's drawing: colours reset and the cursor at the start
// of the line after the last output, so the shell prompt comes below it.
std::string RenderEnd(TerminalSize size, int cursor_column, int cursor_row);

}  // namespace dos
