#include "platform/dos_console.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/console_sink.h"
#include "platform/dos_error.h"
#include "platform/layer_settings.h"
#include "platform/terminal.h"

namespace dos {

namespace {

constexpr uint8_t kStartAttribute = 0x07;

struct Console {
  ScreenCells cells;
  // Screen row r (counted from 0) is cells[order[r]]: a window of full rows
  // scrolls by turning its part of the order, not by moving its cells.
  RowOrder order = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  uint8_t attr = kStartAttribute;
  // Window and cursor in screen coordinates, 1-based.
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  int x = 1;
  int y = 1;
  bool dirty[kScreenRows] = {};
  bool clear_terminal = false;
  bool bell = false;
  bool drawn = false;  // a terminal shows the screen
  bool transcript_to_stderr = false;
  bool finished = false;
  // A row of blanks in the colours of `blank_attr`, copied into each row a
  // scroll or a clear blanks.
  Cell blank[kScreenColumns];
  uint8_t blank_attr = Cell{}.attr;
  // Kept from line to line, so that a line needs no allocation.
  std::string transcript_line;
  std::string drawing;
  // Listed lines for standard output that wait until the screen is done.
  std::string listed_after;
};

Console console;

// Screen row `row`, 1-based.
Cell* Row(int row) { return console.cells[console.order[row - 1]]; }

// Sends what changed in the model to the terminal.
int Flush() {
  Console& c = console;
  if (!c.drawn) return kOk;
  std::string& out = c.drawing;
  out.clear();
  AppendRenderedRows(out, c.cells, c.order, c.dirty, c.clear_terminal,
                     TerminalSizeNow(), c.x, c.y, TerminalGlyphs());
  if (c.bell) out += '\a';
  std::fill(std::begin(c.dirty), std::end(c.dirty), false);
  c.clear_terminal = false;
  c.bell = false;
  return WriteTerminal(out);
}

void BlankRow(int row, int from, int to) {
  Console& c = console;
  if (c.blank_attr != c.attr) {
    std::fill(std::begin(c.blank), std::end(c.blank), Cell{' ', c.attr});
    c.blank_attr = c.attr;
  }
  std::memcpy(Row(row) + (from - 1), c.blank,
              static_cast<std::size_t>(to - from + 1) * sizeof(Cell));
  c.dirty[row - 1] = true;
}

void ScrollWindowUp() {
  Console& c = console;
  if (c.left == 1 && c.right == kScreenColumns) {
    // The top row of the window comes back as its bottom row.
    uint8_t* const first = &c.order[c.top - 1];
    const uint8_t leaving = *first;
    std::memmove(first, first + 1, static_cast<std::size_t>(c.bottom - c.top));
    c.order[c.bottom - 1] = leaving;
  } else {
    for (int row = c.top; row < c.bottom; ++row) {
      const Cell* const below = Row(row + 1);
      std::copy(below + (c.left - 1), below + c.right, Row(row) + (c.left - 1));
    }
  }
  std::fill(&c.dirty[c.top - 1], &c.dirty[c.bottom - 1], true);
  BlankRow(c.bottom, c.left, c.right);
}

void LineFeed() {
  Console& c = console;
  if (c.y < c.bottom) {
    ++c.y;
  } else {
    ScrollWindowUp();
  }
}

bool IsControl(unsigned char ch) {
  // Most bytes lie above all four controls.
  return ch <= '\r' &&
         (ch == '\r' || ch == '\n' || ch == '\a' || ch == '\b');
}

void PutControl(unsigned char ch) {
  Console& c = console;
  switch (ch) {
    case '\r':
      c.x = c.left;
      return;
    case '\n':
      LineFeed();
      return;
    case '\a':
      c.bell = true;
      return;
    case '\b':
      if (c.x > c.left) --c.x;
      return;
  }
}

constexpr uint64_t kEachByte = 0x0101010101010101;

// Whether one of the eight bytes of `w` may be a control: one lies below
// '\r' + 1 (it sets its top bit; a borrow between bytes only starts at such
// a byte).
bool MayHoldControl(uint64_t w) {
  return ((w - kEachByte * ('\r' + 1)) & ~w & (kEachByte * 0x80)) != 0;
}

// Four characters, the low bytes of `chars`, as the characters of four
// cells, each in the low byte of its 16 bits.
uint64_t Spread(uint32_t chars) {
  uint64_t v = chars;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFF;
  return (v | (v << 8)) & 0x00FF00FF00FF00FF;
}

// Puts the characters from `at`, which is none of the controls, up to the
// next control or the window's right edge, after whose last column the
// output wraps. Returns where it stopped.
const unsigned char* PutRun(const unsigned char* at,
                            const unsigned char* end) {
  Console& c = console;
  const auto room = static_cast<std::size_t>(c.right - c.x + 1);
  const unsigned char* const stop =
      static_cast<std::size_t>(end - at) < room ? end : at + room;
  const uint8_t attr = c.attr;
  Cell* cell = Row(c.y) + (c.x - 1);
  const unsigned char* from = at;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight cells at a time, where a cell is its character and then its
    // attribute.
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);
    const uint64_t attrs = 0x0100010001000100 * uint64_t{attr};
    while (stop - from >= 8) {
      uint64_t chars;
      std::memcpy(&chars, from, sizeof chars);
      if (MayHoldControl(chars)) break;
      const uint64_t first = Spread(static_cast<uint32_t>(chars)) | attrs;
      const uint64_t then = Spread(static_cast<uint32_t>(chars >> 32)) | attrs;
      std::memcpy(static_cast<void*>(cell), &first, sizeof first);
      std::memcpy(static_cast<void*>(cell + 4), &then, sizeof then);
      from += 8;
      cell += 8;
    }
  }
  while (from != stop && !IsControl(*from)) *cell++ = Cell{*from++, attr};
  c.dirty[c.y - 1] = true;
  c.x += static_cast<int>(from - at);
  if (c.x > c.right) {
    c.x = c.left;
    LineFeed();
  }
  return from;
}

void WriteScreenDump() {
  const std::string path = ScreenDumpSetting();
  if (path.empty()) return;
  std::string bytes;
  bytes.reserve(kScreenRows * kScreenColumns * 2);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (const Cell& cell : std::span(Row(row), kScreenColumns)) {
      bytes += static_cast<char>(cell.ch);
      bytes += static_cast<char>(cell.attr);
    }
  }
  WriteHostFile(path, bytes);
}

void FinishAtExit() { ConsoleFinish(); }

}  // namespace

void ConsoleInit(bool draw) {
  static bool registered = false;
  CloseTerminal();
  console = Console{};
  if (draw) {
    console.drawn = OpenTerminal();
    // A terminal narrower than the screen would cut every row, or wrap
    // it in the middle of a name: it gets the plain lines instead, which
    // wrap where the terminal wraps them. One that does not tell its size
    // is taken to have the screen's.
    const TerminalSize size = TerminalSizeNow();
    if (console.drawn && size.columns > 0 && size.columns < kScreenColumns) {
      CloseTerminal();
      console.drawn = false;
    }
    console.transcript_to_stderr = !console.drawn;
  }
  if (!registered) {
    registered = true;
    std::atexit(FinishAtExit);
  }
}

void ConsoleFinish() {
  Console& c = console;
  if (c.finished) return;
  c.finished = true;
  if (c.drawn) {
    Flush();
    WriteTerminal(RenderEnd(TerminalSizeNow(), c.x, c.y));
    CloseTerminal();
    c.drawn = false;
  }
  // The program ends: nothing is left to tell of a refusal.
  if (!c.listed_after.empty()) WriteStandardOutput(c.listed_after);
  WriteScreenDump();
}

uint8_t StartAttribute() { return kStartAttribute; }

void SetTextColor(int color) {
  console.attr = static_cast<uint8_t>((console.attr & 0xF0) | (color & 0x0F));
}

void SetTextBackground(int color) {
  console.attr =
      static_cast<uint8_t>((console.attr & 0x8F) | ((color & 0x07) << 4));
}

uint8_t TextAttribute() { return console.attr; }

void SetTextAttribute(uint8_t attr) { console.attr = attr; }

void ClearScreen() {
  Console& c = console;
  for (int row = c.top; row <= c.bottom; ++row) BlankRow(row, c.left, c.right);
  if (c.left == 1 && c.top == 1 && c.right == kScreenColumns &&
      c.bottom == kScreenRows) {
    c.clear_terminal = true;
  }
  c.x = c.left;
  c.y = c.top;
  Flush();
}

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kScreenColumns || top < 1 ||
      top > bottom || bottom > kScreenRows) {
    return;
  }
  Console& c = console;
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  c.x = left;
  c.y = top;
}

void GotoXY(int column, int row) {
  Console& c = console;
  const int x = c.left + column - 1;
  const int y = c.top + row - 1;
  if (column < 1 || x > c.right || row < 1 || y > c.bottom) return;
  c.x = x;
  c.y = y;
}

int WhereX() { return console.x - console.left + 1; }

int WhereY() { return console.y - console.top + 1; }

int ConsoleWrite(std::string_view text) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  while (at != end) {
    if (IsControl(*at)) {
      PutControl(*at++);
    } else {
      at = PutRun(at, end);
    }
  }
  return Flush();
}

void ConsoleTranscript(std::string_view line, LinePriority priority) {
  if (!console.transcript_to_stderr) return;
  std::string& out = console.transcript_line;
  out.clear();
  if (StandardErrorIsJournal()) {
    // sd-daemon's levels are single digits.
    out += '<';
    out += static_cast<char>('0' + static_cast<int>(priority));
    out += '>';
  }
  AppendDrawn(out, line, StandardErrorGlyphs());
  out += '\n';
  WriteStandardError(out);
}

int ConsoleListLine(std::string_view line) {
  const Console& c = console;
  if ((c.drawn && StandardOutputIsTerminal()) ||
      (c.transcript_to_stderr && StandardOutputIsStandardError())) {
    return kOk;
  }
  std::string out;
  AppendDrawn(out, line, StandardOutputGlyphs());
  out += '\n';
  return WriteStandardOutput(out);
}

int ConsoleListJson(std::string_view line) {
  Console& c = console;
  if (c.drawn && StandardOutputIsTerminal()) {
    c.listed_after.append(line).append("\n");
    return kOk;
  }
  std::string out(line);
  out += '\n';
  return WriteStandardOutput(out);
}

const Cell& ScreenCell(int column, int row) {
  column = std::clamp(column, 1, kScreenColumns);
  row = std::clamp(row, 1, kScreenRows);
  return Row(row)[column - 1];
}

std::string ScreenRowText(int row) {
  row = std::clamp(row, 1, kScreenRows);
  std::string text;
  for (const Cell& cell : std::span(Row(row), kScreenColumns)) {
    text += static_cast<char>(cell.ch);
  }
  return text;
}

}  // namespace dos
