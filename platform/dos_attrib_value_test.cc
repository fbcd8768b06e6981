/*
 * Checks the reading of a stored DOS attribute value in its text and binary forms, and the text
 * written for one.
 */
#include "platform/dos_attrib_value.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/samba_blob.h"

namespace {

using namespace std::string_literals;

TEST(ParseDosAttribTest, ReadsTextAndBinaryForms) {
  // Where both forms are present, a binary part of version 1 to 5 wins: text 0x1 with 0x02 in the
  // info gives 0x02. Version 9 is not known, so the text counts. Only the low byte is kept, so
  // 0x820 gives 0x20.
  const struct {
    std::string value;
    int attr;  // -1: nothing usable
  } cases[] = {
      {"0x2", 0x02},
      {"0x26", 0x26},
      {"0X20", 0x20},
      {"0x21\0"s, 0x21},
      {"0x0", 0x00},
      {"", -1},
      {"22", -1},
      {"0x", -1},
      {"0xzz", -1},
      {SambaBlob("0x22", 3, 0x22), 0x22},
      {SambaBlob("", 4, 0x06), 0x06},
      {SambaBlob("", 5, 0x820), 0x20},
      {SambaBlob("0x1", 2, 0x02), 0x02},
      {SambaBlob("", 1, 0x04), 0x04},
      {SambaBlob("0x2", 9, 0x04), 0x02},
      {SambaBlob("0x12345", 3, 0x10), 0x10},
  };
  for (const auto& c : cases) {
    const std::optional<uint8_t> got = dos::ParseDosAttrib(c.value);
    EXPECT_EQ(got ? int{*got} : -1, c.attr) << '"' << c.value << '"';
  }
}

TEST(FormatDosAttribTest, WritesLowerCaseHexMasked) {
  EXPECT_EQ(dos::FormatDosAttrib(0x26), "0x26");
  EXPECT_EQ(dos::FormatDosAttrib(0x02), "0x2");
  // 0xFF & 0x37 is 0x37: the bits 0x08, 0x40 and 0x80 are not stored.
  EXPECT_EQ(dos::FormatDosAttrib(0xFF), "0x37");
}

}  // namespace
