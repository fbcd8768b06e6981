// Finding a byte in a path from its end, eight bytes at a time: every path
// a run uses is taken apart, DOS form and host form alike.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dos {

// The high bit of each byte of `word` that is 0, and no other bit.
constexpr uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Where the last `a` or `b` in `text` is; npos for neither.
inline std::size_t LastOfEither(std::string_view text, char a, char b) {
  std::size_t end = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t a_bytes = static_cast<unsigned char>(a) * kOnes;
    const uint64_t b_bytes = static_cast<unsigned char>(b) * kOnes;
    for (; end >= sizeof(uint64_t); end -= sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
      const uint64_t found =
          ZeroBytes(word ^ a_bytes) | ZeroBytes(word ^ b_bytes);
      if (found != 0) {
        return end - sizeof word +
               static_cast<std::size_t>(63 - std::countl_zero(found)) / 8;
      }
    }
  }
  for (; end > 0; --end) {
    if (text[end - 1] == a || text[end - 1] == b) return end - 1;
  }
  return std::string_view::npos;
}

}  // namespace dos
