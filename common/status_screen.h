// The converters' screen: a title box above a window of time-stamped status
// lines.
#pragma once

#include <string_view>

#include "common/line_kind.h"

// Clears the screen, draws the title box and writes `title` on row 5.
void ShowTitle(std::string_view title);
// Sets the window for status lines (rows 6 to 25).
void OpenStatusWindow();
// Writes "HH:MM:SS  " + message as WriteStatusLine does; a screen or
// listing that refuses it ends the run as CheckScreen says.
void StatusLine(std::string_view message, LineKind kind);
