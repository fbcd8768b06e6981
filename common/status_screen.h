// The converters' screen: a title box above a window of time-stamped status
// lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/line_kind.h"
#include "common/text.h"

// Clears the screen, draws the title box and writes `title` on row 5.
void ShowTitle(std::string_view title);
// Sets the window for status lines (rows 6 to 25).
void OpenStatusWindow();
// Writes "HH:MM:SS  " + message as one line of at most 255 characters,
// ranked in the journal as `kind` says.
void StatusLine(std::string_view message, LineKind kind);
ClockText TimeText();
// The value in at least two digits (the widest, 65535, in five).
ClockText TwoDigits(uint16_t value);
