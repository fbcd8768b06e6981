/*
 * Checks the 11-byte template rule through tables of names and expected results, with one loop per
 * table. A failed EXPECT does not stop a loop, so one run reports all the wrong rows, and the
 * streamed name tells which row it was. The tables overlap in their names, and ShortTemplate must
 * agree with IsShortName on the validity of each name it is given.
 */
#include "platform/dos_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

namespace {

struct MatchCase {
  const char* name;
  const char* pattern;
  bool matches;
};

// Names and patterns are compared byte by byte as templates, where "?" also accepts a blank pad.
// So "A" fits "A.?", while "README.TXT" fails against "*", because the star fills only the name
// field and leaves the extension blank.
TEST(MatchesPatternTest, FollowsTheElevenByteTemplate) {
  const MatchCase cases[] = {
      {"FOO.XQT", "*.X", false},
      {"FOO.X", "*.X", true},
      {"D_0001", "D_*.*", true},
      {"D_0001", "D_*", true},
      {"XB0001.D", "?B0001.D", true},
      {"B0001.D", "?B0001.D", false},
      {"1A000123.CMD", "*.CMD", true},
      {"1a000123.cmd", "*.CMD", true},
      {"1A000123.CMD", "*.cmd", true},
      {"README", "*.*", true},
      {"README.TXT", "*", false},
      {"README", "*", true},
      {"A.B", "A.?", true},
      {"A", "A.?", true},
      {"A.BC", "A.?", false},
      {"AB", "A?", true},
      {"A", "A?", true},
      {"ABC", "A?", false},
      {"X_0001", "X_????", true},
      {"X_00012", "X_????", false},
      {"ABCDEFGH.TXT", "ABC*.T*", true},
      {"ABCDEFGH.TXT", "ABCDEFGHIJ.TXT", true},
      {"TW.CFG", "TW.CFG", true},
      {"TW.CFG", "tw.cfg", true},
      {"TW.CFG", "TW.CF", false},
      {"TWX.CFG", "TW.CFG", false},
      {"A*B", "A*B", true},
      {"AXB", "A*B", true},
      {"AXB.Q", "A*B", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(dos::MatchesPattern(c.name, c.pattern), c.matches)
        << c.name << " against " << c.pattern;
  }
}

TEST(TemplateOfTest, PadsAndFillsFields) {
  // The first star fills bytes 2 to 7 and the second the three extension bytes, which makes nine
  // "?" after "D_".
  EXPECT_EQ(dos::TemplateOf("d_*.*"), "D_?????????");
  EXPECT_EQ(dos::TemplateOf("*.X"), "????????X  ");
  EXPECT_EQ(dos::TemplateOf("A"), "A          ");
  // The extension ends at the second dot, so "C" leaves no trace.
  EXPECT_EQ(dos::TemplateOf("A.B.C"), "A       B  ");
}

// The rows lie on both sides of each length limit: "ABCDEFGH.TXT" passes, nine letters or a
// four-letter extension fail, and a dot needs a character before and after it.
TEST(IsShortNameTest, AcceptsOnlyValidEightDotThree) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"A", true},          {"ABCDEFGH", true},    {"ABCDEFGH.TXT", true},
      {"abcdefgh.txt", true}, {"D_0001", true},    {"1A000123.CMD", true},
      {"SWAP.$$$", true},   {"!#$%&'().-@^", true}, {"!#$%&'()", true},
      {"-0@^_`{}.~", true}, {"ABCDEFGHI", false},  {"A.TEXT", false},
      {"A.", false},        {".A", false},         {"", false},
      {".", false},         {"..", false},         {"A.B.C", false},
      {"A B", false},       {"A+B", false},        {"A,B", false},
      {"A[B]", false},      {"A|B", false},        {"A*", false},
      {"A?", false},        {"A\"B", false},       {"\xE9T\xE9", false},
      {"a=b", false},       {"a;b", false},        {"a<b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::IsShortName(c.name), c.valid) << '"' << c.name << '"';
  }
}

TEST(ShortTemplateTest, GivesTheTemplateAndCaseOfValidNamesOnly) {
  const struct {
    const char* name;
    const char* key;  // null: not a valid 8.3 name
    // Bits count positions in the given name, dot included: "zz.a" has small letters at 0, 1 and
    // 3, hence 0x000B, although its "A" lands in byte 8 of the key.
    uint16_t lower;
  } cases[] = {
      {"A", "A          ", 0},
      {"abcdefgh.txt", "ABCDEFGHTXT", 0x0EFF},
      {"D0001234.Xq", "D0001234XQ ", 0x0400},
      {"qB00001.x", "QB00001 X  ", 0x0101},
      {"ABCDEFGH.tXt", "ABCDEFGHTXT", 0x0A00},
      {"zz.a", "ZZ      A  ", 0x000B},
      {"Tw.cFg", "TW      CFG", 0x002A},
      {"SWAP.$$$", "SWAP    $$$", 0},
      {"-0@^_`{}.~", "-0@^_`{}~  ", 0},
      {"ABCDEFGHI", nullptr, 0},
      {"A.TEXT", nullptr, 0},
      {"A.", nullptr, 0},
      {".A", nullptr, 0},
      {"", nullptr, 0},
      {"A.B.C", nullptr, 0},
      {"a b", nullptr, 0},
      {"a*", nullptr, 0},
      {"ABCDEFGH.TXTX", nullptr, 0},
  };
  for (const auto& c : cases) {
    std::array<char, 11> key{};
    uint16_t lower = 0;
    const bool valid = dos::ShortTemplate(c.name, &key, &lower);
    EXPECT_EQ(valid, c.key != nullptr) << '"' << c.name << '"';
    EXPECT_EQ(valid, dos::IsShortName(c.name)) << '"' << c.name << '"';
    // For an invalid name the key and the bits are undefined. The null test also keeps a wrongly
    // accepted name from being compared with a null pointer.
    if (!valid || c.key == nullptr) continue;
    // The key has no terminating zero, so its length must be passed.
    EXPECT_EQ(std::string(key.data(), key.size()), c.key) << c.name;
    EXPECT_EQ(lower, c.lower) << c.name;
  }
}

}  // namespace
