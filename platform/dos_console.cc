#include "platform/dos_console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/console_sink.h"
#include "platform/dos_error.h"
#include "platform/layer_settings.h"
#include "platform/terminal.h"

namespace dos {

namespace {

constexpr uint8_t kStartAttribute = 0x07;

struct Console {
  ScreenCells cells;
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
  // Kept from line to line, so that a line needs no allocation.
  std::string transcript_line;
};

Console console;

// Sends what changed in the model to the terminal.
int Flush() {
  Console& c = console;
  if (!c.drawn) return kOk;
  std::string out = RenderRows(c.cells, c.dirty, c.clear_terminal,
                               TerminalSizeNow(), c.x, c.y, TerminalGlyphs());
  if (c.bell) out += '\a';
  std::fill(std::begin(c.dirty), std::end(c.dirty), false);
  c.clear_terminal = false;
  c.bell = false;
  return WriteTerminal(out);
}

void BlankRow(int row, int from, int to) {
  Console& c = console;
  std::fill(&c.cells[row - 1][from - 1], &c.cells[row - 1][to],
            Cell{' ', c.attr});
  c.dirty[row - 1] = true;
}

void ScrollWindowUp() {
  Console& c = console;
  if (c.left == 1 && c.right == kScreenColumns) {
    // Full rows lie next to each other: the window moves in one block.
    std::memmove(&c.cells[c.top - 1], &c.cells[c.top],
                 static_cast<std::size_t>(c.bottom - c.top) *
                     sizeof c.cells[0]);
  } else {
    for (int row = c.top; row < c.bottom; ++row) {
      std::copy(&c.cells[row][c.left - 1], &c.cells[row][c.right],
                &c.cells[row - 1][c.left - 1]);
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

// Puts characters that are not controls; they never leave the row they
// start on except by the wrap after the window's last column.
void PutRun(std::string_view run) {
  Console& c = console;
  while (!run.empty()) {
    const std::size_t room = static_cast<std::size_t>(c.right - c.x + 1);
    const std::size_t n = std::min(room, run.size());
    Cell* cell = &c.cells[c.y - 1][c.x - 1];
    for (std::size_t i = 0; i < n; ++i) {
      cell[i] = Cell{static_cast<unsigned char>(run[i]), c.attr};
    }
    c.dirty[c.y - 1] = true;
    c.x += static_cast<int>(n);
    run.remove_prefix(n);
    if (c.x > c.right) {
      c.x = c.left;
      LineFeed();
    }
  }
}

void WriteScreenDump() {
  const std::string path = ScreenDumpSetting();
  if (path.empty()) return;
  std::string bytes;
  bytes.reserve(kScreenRows * kScreenColumns * 2);
  for (const auto& row : console.cells) {
    for (const Cell& cell : row) {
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
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (!IsControl(ch)) continue;
    PutRun(text.substr(start, i - start));
    PutControl(ch);
    start = i + 1;
  }
  PutRun(text.substr(start));
  return Flush();
}

void ConsoleTranscript(std::string_view line, LinePriority priority) {
  if (!console.transcript_to_stderr) return;
  std::string& out = console.transcript_line;
  out.clear();
  if (StandardErrorIsJournal()) {
    out += '<';
    out += std::to_string(static_cast<int>(priority));
    out += '>';
  }
  AppendDrawn(out, line, StandardErrorGlyphs());
  out += '\n';
  WriteStandardError(out);
}

const Cell& ScreenCell(int column, int row) {
  column = std::clamp(column, 1, kScreenColumns);
  row = std::clamp(row, 1, kScreenRows);
  return console.cells[row - 1][column - 1];
}

std::string ScreenRowText(int row) {
  row = std::clamp(row, 1, kScreenRows);
  std::string text;
  for (const Cell& cell : console.cells[row - 1]) {
    text += static_cast<char>(cell.ch);
  }
  return text;
}

}  // namespace dos
