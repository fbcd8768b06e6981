// Samba's binary form of user.DOSATTRIB, for tests that read it.
#pragma once

#include <cstdint>
#include <string>

// Samba's binary form: hex text, 2-aligned u16 version and level, then the
// 4-aligned info.
inline std::string SambaBlob(const std::string& hex, uint16_t version,
                             uint32_t attr) {
  std::string blob = hex + '\0';
  if (blob.size() % 2) blob += '\0';
  auto put16 = [&blob](uint16_t v) {
    blob += static_cast<char>(v & 0xFF);
    blob += static_cast<char>(v >> 8);
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v & 0xFFFF));
    put16(static_cast<uint16_t>(v >> 16));
  };
  put16(version);
  put16(version);
  while (blob.size() % 4) blob += '\0';
  if (version != 1) put32(0x1);  // valid flags
  put32(attr);
  put32(0);  // ea size or a time; never read
  put32(0);
  return blob;
}
