/*
 * Checks the cutting, trimming and case helpers against literal results, mostly for what they must
 * leave alone: tabs, digits, punctuation and bytes from 0x80 up.
 */
#include "common/text_helpers.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LeftCharsTest, TakesAtMostCountCharacters) {
  EXPECT_EQ(LeftChars("uunet.ab", 7), "uunet.a");
  EXPECT_EQ(LeftChars("uunet.ab", 0), "");
  EXPECT_EQ(LeftChars("abc", 7), "abc");
}

TEST(LeftCharsTest, CutsItsArgumentTo255First) {
  const std::string long_text(300, 'x');
  EXPECT_EQ(LeftChars(long_text, 255).Size(), 255u);
}

TEST(TrimSpacesTest, RemovesOnlySpacesOnTheChosenSides) {
  struct Case {
    std::string_view text;
    Sides sides;
    std::string_view want;
  };
  const Case cases[] = {
      {"   ", Sides::kBoth, ""},
      {"  a b  ", Sides::kBoth, "a b"},
      {"  a b  ", Sides::kLeading, "a b  "},
      {"  a b  ", Sides::kTrailing, "  a b"},
      {"\tab ", Sides::kBoth, "\tab"},
      {"ab\t", Sides::kBoth, "ab\t"},
      {"", Sides::kBoth, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpaces(c.text, c.sides), c.want)
        << "[" << c.text << "] " << static_cast<int>(c.sides);
  }
}

TEST(CaseTest, ChangesOnlyAsciiLetters) {
  // The last four characters sit just outside the letter ranges ("@" before "A", "[" after "Z",
  // "`" before "a", "{" after "z"), so a bound off by one shows.
  const std::string mixed = "aZ09_\x80\x8D\xE4\xFF{@[`";
  EXPECT_EQ(UpperText(mixed), "AZ09_\x80\x8D\xE4\xFF{@[`");
  EXPECT_EQ(LowerText(mixed), "az09_\x80\x8D\xE4\xFF{@[`");
  EXPECT_EQ(UpperText("uunet.ab"), "UUNET.AB");
  EXPECT_EQ(LowerText("C:\\GATE\\X_0001"), "c:\\gate\\x_0001");
}

TEST(CaseTest, UpperCharChangesOnlyLowerCaseLetters) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const int want = (c >= 'a' && c <= 'z') ? c - 32 : c;
    EXPECT_EQ(UpperChar(byte), want) << c;
  }
}

}  // namespace
