// What both inbound passes read of a received execute file: the line that
// names the job's data file.
#pragma once

#include "common/line_reader.h"
#include "common/text.h"

// The rest, trimmed, of the first line that begins "F " (a file the job
// needs) or "I " (its standard input), upper case only; false when no line
// does. What follows the first 255 characters of an over-long line is no
// line of its own, whatever it begins with.
bool ReadDataReference(LineReader& reader, WorkText& reference);
