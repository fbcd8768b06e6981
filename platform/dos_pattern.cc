#include "platform/dos_pattern.h"

#include <array>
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
  char* out = key->data();
  std::memcpy(out, "           ", kNameLength + kExtensionLength);
  unsigned low = 0;
  std::size_t at = 0;
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(name[at]);
    const char folded = kFoldedNameBytes[c];
    if (folded == 0) break;
    if (at == kNameLength) return false;
    out[at] = folded;
    low |= unsigned{folded != static_cast<char>(c)} << at;
  }
  *lower = static_cast<uint16_t>(low);
  if (at == 0) return false;
  if (at == size) return true;
  if (name[at] != '.') return false;
  const std::size_t ext = ++at;
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(name[at]);
    const char folded = kFoldedNameBytes[c];
    if (folded == 0 || at - ext == kExtensionLength) return false;
    out[kNameLength + at - ext] = folded;
    low |= unsigned{folded != static_cast<char>(c)} << at;
  }
  *lower = static_cast<uint16_t>(low);
  return at > ext;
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
