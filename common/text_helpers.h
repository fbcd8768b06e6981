// Operations on short texts: cut, trim and change the case of ASCII letters.
#pragma once

#include <cstdint>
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
// 0x20 in each byte of `word` that is a letter from `first` to `first` +
// 25, 0 in every other: what changes the case of those letters.
inline uint64_t CaseBits(uint64_t word, char first) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const uint64_t low7 = word & ~kHigh;
  const uint64_t from_first = low7 + (0x80 - first) * kOnes;
  const uint64_t past_last = low7 + (0x80 - (first + 25) - 1) * kOnes;
  return (from_first & ~past_last & ~word & kHigh) >> 2;
}
// Eight bytes at once, each as UpperChar or as LowerText changes it: names
// and paths are compared and changed a word at a time.
inline uint64_t UpperWord(uint64_t word) { return word - CaseBits(word, 'a'); }
inline uint64_t LowerWord(uint64_t word) { return word + CaseBits(word, 'A'); }
