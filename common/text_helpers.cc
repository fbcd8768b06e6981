#include "common/text_helpers.h"

Text<255> LeftChars(std::string_view text, unsigned char count) {
  const Text<255> whole(text);
  return whole.View().substr(0, count);
}

Text<255> TrimSpaces(std::string_view text, bool leading, bool trailing) {
  const Text<255> whole(text);
  std::string_view rest = whole.View();
  if (leading) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (trailing) {
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  }
  return rest;
}

unsigned char UpperChar(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

namespace {

unsigned char LowerChar(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

template <unsigned char (*Change)(unsigned char)>
Text<255> ChangeCase(std::string_view text) {
  const Text<255> whole(text);
  Text<255> out;
  for (std::size_t i = 0; i < whole.Size(); ++i) {
    out += static_cast<char>(Change(whole[i]));
  }
  return out;
}

}  // namespace

Text<255> UpperText(std::string_view text) {
  return ChangeCase<UpperChar>(text);
}

Text<255> LowerText(std::string_view text) {
  return ChangeCase<LowerChar>(text);
}
