/*
 * Pins the two text steps of the outbound pass that need no folder: the stem made from a gateway
 * file name, and a command line rebuilt around a new file name.
 */
#include "fx/fx_outbound_pass.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StemCase {
  const char* name;
  const char* extension;
  bool of_kind;
  const char* stem;
};

TEST(TransportStemTest, DropsFirstCharacterAndPutsOneInFront) {
  // "ABCDEFGH.CMD" is lowered, cut at ".cmd" to "abcdefgh", loses its "a" and gains a "1" in
  // front; "X.CMD" has nothing left but the "1".
  const StemCase cases[] = {
      {"ABCDEFGH.CMD", ".CMD", true, "1bcdefgh"},
      {"abcdefgh.xqt", ".XQT", true, "1bcdefgh"},
      {"1ABCDEFG.DAT", ".DAT", true, "1abcdefg"},
      {"X.CMD", ".CMD", true, "1"},
      {"AbCdEfGh.DaT", ".DAT", true, "1bcdefgh"},
      {"ABCDEFGH.DAT", ".CMD", false, ""},
      {"README.TXT", ".XQT", false, ""},
      {"ABCDEFGH.CM", ".CMD", false, ""},
  };
  for (const StemCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.extension);
    FileName stem = "unchanged";
    EXPECT_EQ(TransportStem(c.name, c.extension, stem), c.of_kind);
    // The stem is set only on a match, so the empty one in the other rows is not compared.
    if (c.of_kind) {
      EXPECT_EQ(stem.View(), c.stem);
    }
  }
}

struct RebuildCase {
  const char* what;
  std::string line;
  std::string expected;
};

TEST(RebuildCommandLineTest, ReplacesFieldsTwoAndSix) {
  // A field counts only with the space that ends it. In the six-field row "ff" has none, so it
  // stays as the tail behind the second new name; an empty line still gets both names.
  const RebuildCase cases[] = {
      {"seven fields", "S bb cc dd ee ff gg",
       "S NEW.DAT cc dd ee NEW.DAT gg\r\n"},
      {"more fields pass through", "S bb cc dd ee ff gg hh",
       "S NEW.DAT cc dd ee NEW.DAT gg hh\r\n"},
      {"a UUCP send request",
       "S D.gwnodeA0001 D.gwnodeA0001 uucp - D.gwnodeA0001 0666",
       "S NEW.DAT D.gwnodeA0001 uucp - NEW.DAT 0666\r\n"},
      {"six fields keep the sixth", "S bb cc dd ee ff",
       "S NEW.DAT cc dd ee NEW.DAT ff\r\n"},
      {"two spaces make field 2 empty", "S  cc dd ee ff gg",
       "S NEW.DAT cc dd ee NEW.DAT gg\r\n"},
      {"empty line", "", "NEW.DAT NEW.DAT \r\n"},
      {"one field", "S", "NEW.DAT NEW.DAT S\r\n"},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RebuildCommandLine(c.line, "NEW.DAT"), c.expected);
  }
}

TEST(RebuildCommandLineTest, KeepsALongLineWholeWithItsLineEnd) {
  const std::string tail(238, 'x');
  const std::string line = "S a b c d e " + tail;
  ASSERT_EQ(line.size(), 250u);
  const std::string rebuilt = RebuildCommandLine(line, "1BCDEFGH.DAT");
  EXPECT_EQ(rebuilt, "S 1BCDEFGH.DAT b c d 1BCDEFGH.DAT " + tail + "\r\n");
  // 34 characters up to the tail, 238 of tail and 2 of line end make 274, so a text limited to 255
  // would lose the end.
  EXPECT_GT(rebuilt.size(), 255u);
}

}  // namespace
