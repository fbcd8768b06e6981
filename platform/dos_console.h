// The 80x25 colour text console: a screen model of cells drawn on the
// controlling terminal. Without a terminal, written lines go to standard
// error as plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_cells.h"

namespace dos {

// Prepares the console; `draw` false keeps everything in the model only
// (tests). A terminal narrower than the screen gets the plain transcript,
// as one that cannot draw does. Called once at start. When TWSCREEN_DUMP names a host file, the
// screen model is written there at the end of the program as 4000 bytes,
// character and attribute byte per cell, row by row, as in video memory.
void ConsoleInit(bool draw);
// Ends the console's part of the program: the terminal's colours are reset
// and its cursor goes below the last output; the screen dump is written.
// Runs once, at the latest when the process exits.
void ConsoleFinish();
// Colours of the cell under the cursor when the program started.
uint8_t StartAttribute();

void SetTextColor(int color);       // 0..15
void SetTextBackground(int color);  // 0..7
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attr);

// Clears the current window in the current colours; cursor to its top left.
void ClearScreen();
// Window in screen coordinates, 1-based and inclusive.
void SetWindow(int left, int top, int right, int bottom);
// Cursor relative to the window, 1-based.
void GotoXY(int column, int row);
int WhereX();
int WhereY();

// Writes bytes (code page 437) at the cursor, wrapping at the window's right
// edge; CR and LF move the cursor, and a line feed at the bottom row scrolls
// the window up by one row. Returns 0 or an error number.
int ConsoleWrite(std::string_view text);

// How the journal ranks a line: sd-daemon's levels.
enum class LinePriority : uint8_t { kError = 3, kWarning = 4, kInfo = 6 };

// A plain-text copy of one line of output (a status line, an error report)
// for when no terminal shows the screen: it then goes to standard error, so
// that cron mail keeps it. With a terminal, or with a console that only
// keeps the model, it is dropped. Where standard error is the journal, the
// line starts with its priority, as "<3>", and nowhere else.
void ConsoleTranscript(std::string_view line, LinePriority priority);

// A line of a listing for programs that read standard output (a dry run's
// lines): written there as text, unless standard output shows it already,
// being the terminal the screen is drawn on or where the transcript goes.
// 0 or an error number.
int ConsoleListLine(std::string_view line);
// A line of machine-readable text (ASCII) for standard output, written
// there whatever it is; on the terminal the screen is drawn on, once the
// screen is done, below it. 0 or an error number.
int ConsoleListJson(std::string_view line);

// The screen model, for tests and the renderer.
const Cell& ScreenCell(int column, int row);  // 1-based screen coordinates
// The text of one screen row (80 bytes, code page 437).
std::string ScreenRowText(int row);

}  // namespace dos
