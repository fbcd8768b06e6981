#include "common/job_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names are code page 437 bytes: JSON gets the characters DOS shows for
// them, and nothing a reader could take for the string's end.
TEST(JobListingTest, AStringIsEscapedAsJsonWantsIt) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"C:\\GATE\\SPOOL\\", "\"C:\\\\GATE\\\\SPOOL\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"caf\x82", "\"caf\\u00e9\""},
      {"\x80\xC9\xFF", "\"\\u00c7\\u2554\\u00a0\""},
      {std::string("a\0b\x1F\x7F", 5), "\"a\\u0000b\\u001f\\u007f\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
  }
}

}  // namespace
