// The converters' screen: a title box above a window of time-stamped status
// lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "platform/dos_console.h"

// Clears the screen, draws the title box and writes `title` on row 5.
void ShowTitle(std::string_view title);
// Sets the window for status lines (rows 6 to 25).
void OpenStatusWindow();
// Writes "HH:MM:SS  " + message as one line of at most 255 characters,
// ranked for the journal by StatusPriority.
void StatusLine(std::string_view message);
// The same, ranked `priority`, for a line whose opening does not tell it.
void StatusLine(std::string_view message, dos::LinePriority priority);
// How the journal ranks a status line, read from the openings the lines
// have, so that every line of every pass is ranked without saying so: an
// input or output error, an unusable TW.CFG, a move that failed (or
// would, in a dry run) and a run that can make no lookup or move no job are
// errors; a move as announced, or as a dry run would make it, is routine;
// every other line (a pair moved back, a job or a spool that waits) tells
// of jobs left waiting.
dos::LinePriority StatusPriority(std::string_view message);
ClockText TimeText();
// The value in at least two digits (the widest, 65535, in five).
ClockText TwoDigits(uint16_t value);
