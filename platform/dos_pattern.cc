#include "platform/dos_pattern.h"

#include <array>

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

bool AllNameBytes(std::string_view part) {
  for (unsigned char c : part) {
    if (!kNameBytes[c]) return false;
  }
  return true;
}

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

bool IsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kNameLength || !AllNameBytes(base)) {
    return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= kExtensionLength && AllNameBytes(ext);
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
