// Operations on short texts: cut, trim and change the case of ASCII letters.
#pragma once

#include <string_view>

#include "common/text.h"

// The first `count` characters (all of them when the text is shorter).
Text<255> LeftChars(std::string_view text, unsigned char count);
// The text without leading and/or trailing spaces (0x20 only).
Text<255> TrimSpaces(std::string_view text, bool leading, bool trailing);
// Only "a".."z" (or "A".."Z") change; every other byte stays.
Text<255> UpperText(std::string_view text);
Text<255> LowerText(std::string_view text);
unsigned char UpperChar(unsigned char c);
