#include "platform/dos_pattern.h"

#include <array>
#include <bit>
#include <cstring>

namespace dos {
namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

constexpr bool IsNameByte(unsigned char c) {
  return c == '!' || (c >= '#' && c <= ')') || c == '-' ||
         (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') ||
         (c >= '^' && c <= '{') || c == '}' || c == '~';
}

// Every name a run looks up is checked, byte by byte: a table answers each
// byte at once.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < table.size(); ++c) {
    table[c] = IsNameByte(static_cast<unsigned char>(c));
  }
  return table;
}();

// Each byte a name may hold as DOS upper-cases it, 0 for any other: a
// name's check and its template take one look at each byte.
constexpr std::array<char, 256> kFoldedNameBytes = [] {
  std::array<char, 256> table{};
  for (unsigned c = 0; c < table.size(); ++c) {
    if (!kNameBytes[c]) continue;
    table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  return table;
}();

// Fills `width` bytes of a template field from `part`.
void AppendField(std::string_view part, std::size_t width, std::string* out) {
  std::size_t used = 0;
  for (unsigned char c : part) {
    if (used == width) break;
    if (c == '*') {
      out->append(width - used, '?');
      return;
    }
    out->push_back(UpperLetter(static_cast<char>(c)));
    ++used;
  }
  out->append(width - used, ' ');
}

}  // namespace

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = UpperLetter(c);
  return out;
}

bool ShortTemplate(std::string_view name, std::array<char, 11>* key,
                   uint16_t* lower) {
  const std::size_t size = name.size();
  if (size == 0 || size > kNameLength + 1 + kExtensionLength) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t base = 0;
  while (base < size && kNameBytes[bytes[base]]) ++base;
  if (base == 0 || base > kNameLength) return false;
  std::size_t ext = size;
  if (base < size) {
    if (bytes[base] != '.') return false;
    ext = base + 1;
    std::size_t at = ext;
    while (at < size && kNameBytes[bytes[at]]) ++at;
    if (at != size || at == ext || at - ext > kExtensionLength) return false;
  }
  char* out = key->data();
  std::memcpy(out, "           ", kNameLength + kExtensionLength);
  unsigned low = 0;
  const auto put = [&](std::size_t from, std::size_t field) {
    const char folded = kFoldedNameBytes[bytes[from]];
    out[field] = folded;
    low |= unsigned{folded != static_cast<char>(bytes[from])} << from;
  };
  if constexpr (std::endian::native == std::endian::little) {
    if (size >= sizeof(uint64_t)) {
      // The name's part, eight bytes at once: its lower-case letters found,
      // upper-cased and their places gathered into bits.
      constexpr uint64_t kOnes = 0x0101010101010101u;
      constexpr uint64_t kHigh = 0x8080808080808080u;
      uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
      const uint64_t kept =
          base == kNameLength ? ~uint64_t{0} : (uint64_t{1} << (8 * base)) - 1;
      const uint64_t low7 = word & ~kHigh;
      const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
      const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
      const uint64_t small = from_a & ~past_z & ~word & kHigh & kept;
      word = ((word & kept) | (' ' * kOnes & ~kept)) - (small >> 2);
      std::memcpy(out, &word, sizeof word);
      low = static_cast<unsigned>(((small >> 7) * 0x0102040810204080u) >> 56);
    } else {
      for (std::size_t at = 0; at < base; ++at) put(at, at);
    }
  } else {
    for (std::size_t at = 0; at < base; ++at) put(at, at);
  }
  for (std::size_t at = ext; at < size; ++at) put(at, kNameLength + at - ext);
  *lower = static_cast<uint16_t>(low);
  return true;
}

// One pass, no library call: every name a run looks up, lists or is told
// of by the kernel comes through here.
bool IsShortName(std::string_view name) {
  const std::size_t size = name.size();
  if (size == 0 || size > kNameLength + 1 + kExtensionLength) return false;
  std::size_t at = 0;
  while (at < size && kNameBytes[static_cast<unsigned char>(name[at])]) ++at;
  if (at == 0 || at > kNameLength) return false;
  if (at == size) return true;
  if (name[at] != '.') return false;
  const std::size_t ext = ++at;
  while (at < size && kNameBytes[static_cast<unsigned char>(name[at])]) ++at;
  return at == size && at > ext && at - ext <= kExtensionLength;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

std::string TemplateOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string out;
  out.reserve(kNameLength + kExtensionLength);
  AppendField(name.substr(0, dot), kNameLength, &out);
  std::string_view ext;
  if (dot != std::string_view::npos) {
    ext = name.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
  }
  AppendField(ext, kExtensionLength, &out);
  return out;
}

bool FitsTemplate(std::string_view name, std::string_view wanted) {
  const std::string have = TemplateOf(name);
  for (std::size_t i = 0; i < wanted.size() && i < have.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != have[i]) return false;
  }
  return true;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return FitsTemplate(name, TemplateOf(pattern));
}

}  // namespace dos
