#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each case across the eight-byte steps, and bytes with the high bit set,
// beside the plain search it must agree with.
TEST(ByteScanTest, FindsTheLastOfEitherByteAsAPlainSearchDoes) {
  const std::string high = "\xC4\\\x80\xFF/\xDC\x5C\x2F\x81";
  const std::string_view cases[] = {
      "",
      "\\",
      "NAME.EXT",
      "C:\\GATE\\SPOOL\\GWNODE\\1A000001.DAT",
      "/srv/gate/spool",
      "ABCDEFG\\",
      "ABCDEFGH\\",
      "\\ABCDEFGHIJKLMNOP",
      "ABCDEFGHIJKLMNOP/QRSTUVW",
      "A\\B/C\\D/",
      high,
  };
  for (const std::string_view text : cases) {
    EXPECT_EQ(dos::LastOfEither(text, '\\', '/'), text.find_last_of("\\/"))
        << text;
    EXPECT_EQ(dos::LastOfEither(text, '\\', ':'), text.find_last_of("\\:"))
        << text;
  }
}

}  // namespace
