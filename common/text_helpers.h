// Operations on short texts: cut, trim and change the case of ASCII letters.
#pragma once

#include <string_view>

#include "common/text.h"

// The first `count` characters (all of them when the text is shorter).
WorkText LeftChars(std::string_view text, unsigned char count);
// Which ends of a text TrimSpaces takes the spaces off.
enum class Sides { kLeading, kTrailing, kBoth };

// The text without spaces (0x20 only) at the chosen ends.
WorkText TrimSpaces(std::string_view text, Sides sides);
// Only "a".."z" (or "A".."Z") change; every other byte stays.
WorkText UpperText(std::string_view text);
WorkText LowerText(std::string_view text);
inline unsigned char UpperChar(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
