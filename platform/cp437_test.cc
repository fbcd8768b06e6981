/*
 * Checks the two ways of showing a code page 437 byte, as UTF-8 and as one ASCII character. Box
 * lines, plain ASCII and control bytes are compared with fixed text, and the upper half with iconv
 * where that knows the code page. Both forms are also checked for not letting control bytes
 * through.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace dos {
namespace {

TEST(Cp437Test, BoxDrawingCharacters) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\xBA\xC8\xBC"), "╔═╗║╚╝");
  EXPECT_EQ(Cp437ToUtf8("\xB3\xC4\xDA\xBF\xC0\xD9"), "│─┌┐└┘");
}

TEST(Cp437Test, PrintableAsciiStaysAsItIs) {
  std::string ascii;
  // 0x7F is left out because it has a screen glyph of its own, ⌂, which the next test checks.
  for (int c = 0x20; c < 0x7F; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(Cp437ToUtf8(ascii), ascii);
}

TEST(Cp437Test, ControlBytesBecomeTheirScreenGlyphs) {
  // The length 7 is needed because the first byte is 0, which would otherwise end the string at
  // once.
  EXPECT_EQ(Cp437ToUtf8(std::string("\x00\x01\x07\x0A\x0D\x1B\x7F", 7)),
            " ☺•◙♪←⌂");
  for (int c = 0; c < 0x20; ++c) {
    const std::string out = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    for (const char byte : out) {
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and the
      // comparison would fail.
      EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << "byte " << c;
    }
  }
}

// The upper half against the C library's own table of code page 437.
TEST(Cp437Test, UpperHalfMatchesTheSystemsCodePage) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 in iconv";
  for (int c = 0x80; c <= 0xFF; ++c) {
    char in[1] = {static_cast<char>(c)};
    char out[8] = {};
    char* in_ptr = in;
    char* out_ptr = out;
    // iconv moves the pointers and lowers the counts, so all four start afresh for each byte. What
    // out_left has lost is the length of the result.
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left),
              static_cast<std::size_t>(-1));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, in[0])),
              std::string(out, sizeof out - out_left))
        << "byte " << c;
  }
  iconv_close(cd);
}

TEST(Cp437Test, LinesAndBlocksHaveAnAsciiForm) {
  const std::string box = "\xC9\xCD\xBB\xBA\xC8\xBC\xB3\xC4\xDA\xC5\xB0\xDB";
  std::string ascii;
  for (const char c : box) ascii += Cp437ToAscii(static_cast<unsigned char>(c));
  EXPECT_EQ(ascii, "+=+|++|-++##");
  for (int c = 0x20; c < 0x7F; ++c) {
    EXPECT_EQ(Cp437ToAscii(static_cast<unsigned char>(c)), c);
  }
  // Letters and signs without an ASCII form, and the glyphs of control
  // bytes, never reach the terminal as themselves.
  for (const int c : {0x01, 0x1B, 0x7F, 0x82, 0xE1, 0xFF}) {
    EXPECT_EQ(Cp437ToAscii(static_cast<unsigned char>(c)), '?') << c;
  }
  // Byte 0 comes out as a blank, unlike the other control bytes tried above.
  EXPECT_EQ(Cp437ToAscii(0), ' ');
}

}  // namespace
}  // namespace dos
