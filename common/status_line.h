// A time-stamped status line as the converters write it: on the screen, in
// the transcript and in a dry run's listing. Below the rule for unchecked
// failures, so that its report can be one of these lines too.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/line_kind.h"
#include "common/text.h"

// Writes "HH:MM:SS  " + message as one line of at most 255 characters,
// ranked in the journal as `kind` says. The result of each of its writes
// (0 or an error number) goes to `check`, which says what a refused one
// means.
void WriteStatusLine(std::string_view message, LineKind kind,
                     void (*check)(int code));
ClockText TimeText();
// The value in at least two digits (the widest, 65535, in five).
ClockText TwoDigits(uint16_t value);
