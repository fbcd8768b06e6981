#include "platform/terminal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/cp437.h"

namespace dos {

namespace {

// DOS colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2,
// blue 4.
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ForegroundCode(int color) {
  return (color < 8 ? 30 : 90) + kAnsiOfDos[color & 7];
}

int BackgroundCode(int color) {
  return (color < 8 ? 40 : 100) + kAnsiOfDos[color & 7];
}

void AppendNumber(std::string& out, int value) {
  char digits[12];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

TerminalSize Usable(TerminalSize size) {
  if (size.columns <= 0 || size.rows <= 0) return TerminalSize{};
  return size;
}

constexpr char kReset[] = "\x1b[0m";

void AppendSgr(std::string& out, uint8_t attr) {
  if (attr == 0x07) {
    out += kReset;
    return;
  }
  out += "\x1b[0;";
  AppendNumber(out, ForegroundCode(attr & 0x0F));
  out += ';';
  AppendNumber(out, BackgroundCode(attr >> 4));
  out += 'm';
}

// Whether each of the eight bytes of `w` lies in ' '..'~' (a byte below
// ' ' or above '~' sets its top bit in `below` or `above`; a borrow or
// carry between bytes only starts at such a byte).
bool AllPrintable(uint64_t w) {
  constexpr uint64_t kEach = 0x0101010101010101;
  constexpr uint64_t kTop = kEach * 0x80;
  const uint64_t below = (w - kEach * ' ') & ~w;
  const uint64_t above = (w + kEach) | w;
  return ((below | above) & kTop) == 0;
}

// The end of the run of bytes from `at` that are their own glyphs.
const char* AsIsRunEnd(const char* at, const char* end, const Glyphs& glyphs) {
  if (glyphs.printable_as_is) {
    while (end - at >= 8) {
      uint64_t w;
      std::memcpy(&w, at, sizeof w);
      if (!AllPrintable(w)) break;
      at += 8;
    }
  }
  while (at != end && glyphs.as_is[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

constexpr RowOrder kRowsInOrder = {0,  1,  2,  3,  4,  5,  6,  7,  8,
                                   9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   18, 19, 20, 21, 22, 23, 24};

}  // namespace

void NoteBytesAsIs(Glyphs& glyphs) {
  for (int c = 0; c < 256; ++c) {
    const std::string& glyph = glyphs.of[c];
    glyphs.as_is[c] =
        glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) == c;
  }
  glyphs.printable_as_is =
      std::all_of(&glyphs.as_is[' '], &glyphs.as_is['~' + 1],
                  [](bool as_is) { return as_is; });
}

const Glyphs& Utf8Glyphs() {
  static const Glyphs glyphs = [] {
    Glyphs made;
    for (int c = 0; c < 256; ++c) {
      AppendCp437(made.of[c], static_cast<unsigned char>(c));
    }
    NoteBytesAsIs(made);
    return made;
  }();
  return glyphs;
}

std::string Drawn(std::string_view text, const Glyphs& glyphs) {
  std::string out;
  AppendDrawn(out, text, glyphs);
  return out;
}

void AppendDrawn(std::string& out, std::string_view text,
                 const Glyphs& glyphs) {
  // A line is drawn for every status line; most of its bytes are their own
  // glyphs and go in runs.
  out.reserve(out.size() + text.size());
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    const char* const run = at;
    at = AsIsRunEnd(at, end, glyphs);
    out.append(run, at);
    if (at == end) break;
    out += glyphs.of[static_cast<unsigned char>(*at++)];
  }
}

std::string SgrOf(uint8_t attr) {
  std::string out;
  AppendSgr(out, attr);
  return out;
}

std::string RenderRows(const ScreenCells& cells,
                       const bool (&dirty)[kScreenRows], bool clear_terminal,
                       TerminalSize size, int cursor_column, int cursor_row,
                       const Glyphs& glyphs) {
  std::string out;
  AppendRenderedRows(out, cells, kRowsInOrder, dirty, clear_terminal, size,
                     cursor_column, cursor_row, glyphs);
  return out;
}

void AppendRenderedRows(std::string& out, const ScreenCells& cells,
                        const RowOrder& order,
                        const bool (&dirty)[kScreenRows], bool clear_terminal,
                        TerminalSize size, int cursor_column, int cursor_row,
                        const Glyphs& glyphs) {
  size = Usable(size);
  const int rows = std::min(size.rows, kScreenRows);
  const int columns = std::min(size.columns, kScreenColumns);
  if (clear_terminal) {
    out += kReset;
    out += "\x1b[H\x1b[2J";
  }
  int current = -1;
  for (int row = 0; row < rows; ++row) {
    if (!clear_terminal && !dirty[row]) continue;
    MoveTo(out, row + 1, 1);
    const Cell* const line = cells[order[row]];
    // Characters that are their own glyphs wait here and go in one append.
    char held[kScreenColumns];
    std::size_t count = 0;
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = line[column];
      if (cell.attr != current) {
        out.append(held, count);
        count = 0;
        AppendSgr(out, cell.attr);
        current = cell.attr;
      }
      if (glyphs.as_is[cell.ch]) {
        held[count++] = static_cast<char>(cell.ch);
      } else {
        out.append(held, count);
        count = 0;
        out += glyphs.of[cell.ch];
      }
    }
    out.append(held, count);
  }
  out += kReset;
  MoveTo(out, std::min(cursor_row, rows), std::min(cursor_column, columns));
}

std::string RenderEnd(TerminalSize size, int cursor_column, int cursor_row) {
  size = Usable(size);
  const int line = cursor_column == 1 ? cursor_row : cursor_row + 1;
  std::string out = kReset;
  if (line <= size.rows) {
    MoveTo(out, line, 1);
  } else {
    // Below the terminal's last row: scroll one line up to make room.
    MoveTo(out, size.rows, 1);
    out += "\r\n";
  }
  return out;
}

}  // namespace dos
