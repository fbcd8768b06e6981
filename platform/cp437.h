// Code page 437, the character set of the DOS screen, shown as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Appends the UTF-8 form of one code page 437 byte. Control bytes come out as
// the glyphs the DOS screen shows for them, so no byte ever reaches a
// terminal as a control character.
void AppendCp437(std::string& out, unsigned char c);
std::string Cp437ToUtf8(std::string_view text);
// The Unicode character that DOS shows for one code page 437 byte at or
// above 0x80; a byte below that is its own.
unsigned Cp437CodePoint(unsigned char c);

// The byte in ASCII, for a terminal whose character set holds no glyph of
// it: single and double lines as "-", "=" and "|", their corners and
// crossings as "+", shades and blocks as "#", anything else not ASCII as
// "?".
char Cp437ToAscii(unsigned char c);

}  // namespace dos
