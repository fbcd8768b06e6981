#include "platform/terminal.h"

#include <algorithm>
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

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TerminalSize Usable(TerminalSize size) {
  if (size.columns <= 0 || size.rows <= 0) return TerminalSize{};
  return size;
}

constexpr char kReset[] = "\x1b[0m";

}  // namespace

const Glyphs& Utf8Glyphs() {
  static const Glyphs glyphs = [] {
    Glyphs made;
    for (int c = 0; c < 256; ++c) {
      AppendCp437(made.of[c], static_cast<unsigned char>(c));
    }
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
  // Sized once, then filled: a line is drawn for every status line.
  std::size_t size = 0;
  for (const char c : text) {
    size += glyphs.of[static_cast<unsigned char>(c)].size();
  }
  std::size_t at = out.size();
  out.resize(at + size);
  char* const to = out.data();
  for (const char c : text) {
    const std::string& glyph = glyphs.of[static_cast<unsigned char>(c)];
    if (glyph.size() == 1) {
      to[at++] = glyph[0];
    } else {
      std::memcpy(to + at, glyph.data(), glyph.size());
      at += glyph.size();
    }
  }
}

std::string SgrOf(uint8_t attr) {
  if (attr == 0x07) return kReset;
  return "\x1b[0;" + std::to_string(ForegroundCode(attr & 0x0F)) + ";" +
         std::to_string(BackgroundCode(attr >> 4)) + "m";
}

std::string RenderRows(const ScreenCells& cells,
                       const bool (&dirty)[kScreenRows], bool clear_terminal,
                       TerminalSize size, int cursor_column, int cursor_row,
                       const Glyphs& glyphs) {
  size = Usable(size);
  const int rows = std::min(size.rows, kScreenRows);
  const int columns = std::min(size.columns, kScreenColumns);
  std::string out;
  if (clear_terminal) {
    out += kReset;
    out += "\x1b[H\x1b[2J";
  }
  int current = -1;
  for (int row = 0; row < rows; ++row) {
    if (!clear_terminal && !dirty[row]) continue;
    MoveTo(out, row + 1, 1);
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = cells[row][column];
      if (cell.attr != current) {
        out += SgrOf(cell.attr);
        current = cell.attr;
      }
      out += glyphs.of[cell.ch];
    }
  }
  out += kReset;
  MoveTo(out, std::min(cursor_row, rows), std::min(cursor_column, columns));
  return out;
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
