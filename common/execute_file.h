// What both inbound passes read of a received execute file: the line that
// names the job's data file.
#pragma once

#include "common/line_reader.h"
#include "common/text.h"

// The rest, trimmed, of the first line that begins "F " (a file the job
// needs) or "I " (its standard input), upper case only; false when no line
// does. Lines are taken as the reader gives them: a line longer than 255
// characters comes in pieces of 255, and each piece is a line.
bool ReadDataReference(LineReader& reader, WorkText& reference);
