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

// Fills the `width` bytes of a blank template field from `part`.
void FillField(std::string_view part, std::size_t width, char* field) {
  for (std::size_t used = 0; used < width && used < part.size(); ++used) {
    const char c = part[used];
    if (c == '*') {
      std::memset(field + used, '?', width - used);
      return;
    }
    field[used] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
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

namespace {

// ShortTemplate for a name of 1 to 12 bytes, made anew.
bool MakeShortTemplate(std::string_view name, std::array<char, 11>* key,
                       uint16_t* lower) {
  const std::size_t size = name.size();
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

// The bytes of a name of 1 to 12 bytes as two numbers that, with its
// length, tell it from any other: of eight or more its first and its last
// eight, of four to seven its first and its last four.
struct NameWords {
  uint64_t first = 0;
  uint64_t last = 0;
};

NameWords WordsOf(std::string_view name) {
  NameWords words;
  const std::size_t size = name.size();
  if (size >= sizeof(uint64_t)) {
    std::memcpy(&words.first, name.data(), sizeof(uint64_t));
    std::memcpy(&words.last, name.data() + size - sizeof(uint64_t),
                sizeof(uint64_t));
  } else if (size >= sizeof(uint32_t)) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, name.data(), sizeof first);
    std::memcpy(&last, name.data() + size - sizeof last, sizeof last);
    words = {first, last};
  } else {
    for (const char c : name) {
      words.first = words.first << 8 | static_cast<unsigned char>(c);
    }
  }
  return words;
}

// The names checked last and what was found: a name is checked where a
// call begins, and again where it is looked up, moved and learned of.
struct Checked {
  std::size_t size = 0;  // 0 for none
  NameWords words;
  bool valid = false;
  bool templated = false;  // `key` and `lower` are made
  std::array<char, 11> key{};
  uint16_t lower = 0;
};

struct CheckedNames {
  std::array<Checked, 2> entries{};
  std::size_t next = 0;
};

// Per thread, so that no lock is needed.
CheckedNames& TheCheckedNames() {
  static thread_local CheckedNames names;
  return names;
}

// The entry of `name`, a new one (`*known` false) where it was not checked
// of late.
Checked& CheckedOf(std::string_view name, bool* known) {
  const NameWords words = WordsOf(name);
  CheckedNames& names = TheCheckedNames();
  for (Checked& checked : names.entries) {
    if (checked.size == name.size() && checked.words.first == words.first &&
        checked.words.last == words.last) {
      *known = true;
      return checked;
    }
  }
  Checked& checked = names.entries[names.next];
  names.next = names.next + 1 == names.entries.size() ? 0 : names.next + 1;
  checked.size = name.size();
  checked.words = words;
  *known = false;
  return checked;
}

}  // namespace

bool ShortTemplate(std::string_view name, std::array<char, 11>* key,
                   uint16_t* lower) {
  if (name.empty() || name.size() > kNameLength + 1 + kExtensionLength) {
    return false;
  }
  bool known = false;
  Checked& checked = CheckedOf(name, &known);
  if (!known || (checked.valid && !checked.templated)) {
    checked.valid = MakeShortTemplate(name, &checked.key, &checked.lower);
    checked.templated = true;
  }
  if (!checked.valid) return false;
  *key = checked.key;
  *lower = checked.lower;
  return true;
}

// Every name a run looks up, lists or is told of by the kernel comes
// through here, most more than once.
bool IsShortName(std::string_view name) {
  if (name.empty() || name.size() > kNameLength + 1 + kExtensionLength) {
    return false;
  }
  bool known = false;
  Checked& checked = CheckedOf(name, &known);
  if (!known) {
    // A name looked up is looked for by its template next: both come of
    // one look at its bytes.
    checked.valid = MakeShortTemplate(name, &checked.key, &checked.lower);
    checked.templated = true;
  }
  return checked.valid;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

std::string TemplateOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string out(kNameLength + kExtensionLength, ' ');
  FillField(name.substr(0, dot), kNameLength, out.data());
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
    FillField(ext, kExtensionLength, out.data() + kNameLength);
  }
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
