#include "platform/dos_attrib_value.h"

#include <cstdio>

namespace dos {
namespace {

// We store read-only, hidden, system, directory and archive as others do.
constexpr uint8_t kStoredMask = 0x37;

uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::optional<uint8_t> ParseHex(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text.substr(2)) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4 | digit) & 0xFFFF;
  }
  return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

std::optional<uint8_t> ParseDosAttrib(std::string_view value) {
  const std::size_t nul = value.find('\0');
  if (nul == std::string_view::npos || nul + 1 == value.size()) {
    return ParseHex(value.substr(0, nul));
  }
  // Samba's form: the hex text, then (2-aligned) u16 version and u16 union
  // level, then the 4-aligned info whose attribute word leads for version 1
  // and follows a flags word for versions 2 to 5.
  const std::size_t version_at = (nul + 2) & ~std::size_t{1};
  if (version_at + 4 <= value.size()) {
    const uint16_t version = Le16(value, version_at);
    const std::size_t info_at = (version_at + 4 + 3) & ~std::size_t{3};
    const std::size_t attr_at = version == 1 ? info_at : info_at + 4;
    if (version >= 1 && version <= 5 && attr_at + 2 <= value.size()) {
      return static_cast<uint8_t>(Le16(value, attr_at) & 0xFF);
    }
  }
  return ParseHex(value.substr(0, nul));
}

std::string FormatDosAttrib(uint8_t attr) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x",
                static_cast<unsigned>(attr & kStoredMask));
  return text;
}

}  // namespace dos
