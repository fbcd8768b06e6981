/*
 * Cuts, trims and changes the case of short texts, each result being a new WorkText of at most 255
 * characters. Upper and lower case share one loop, which takes eight bytes at a time and then the
 * rest singly.
 */
#include "common/text_helpers.h"

#include <algorithm>
#include <cstring>

WorkText LeftChars(std::string_view text, unsigned char count) {
  const WorkText whole(text);
  return whole.View().substr(0, count);
}

WorkText TrimSpaces(std::string_view text, Sides sides) {
  // The cut to 255 comes before the trimming: 10 spaces and 250 letters give 245 letters.
  const WorkText whole(text);
  std::string_view rest = whole.View();
  if (sides != Sides::kTrailing) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (sides != Sides::kLeading) {
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  }
  return rest;
}

namespace {

unsigned char LowerChar(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

template <unsigned char (*Change)(unsigned char),
          uint64_t (*ChangeWord)(uint64_t)>
WorkText ChangeCase(std::string_view text) {
  // Changed in a plain buffer, a word at a time, and stored once: a name is
  // changed on every job's path.
  char changed[WorkText::kCapacity];
  const std::size_t size = std::min(text.size(), WorkText::kCapacity);
  std::size_t i = 0;
  // An 11-character name takes one word and then three single bytes, so ChangeWord and Change must
  // agree on every byte.
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    // Copied by memcpy because the text may start at any address.
    std::memcpy(&word, text.data() + i, sizeof word);
    word = ChangeWord(word);
    std::memcpy(changed + i, &word, sizeof word);
  }
  for (; i < size; ++i) {
    changed[i] = static_cast<char>(Change(static_cast<unsigned char>(text[i])));
  }
  return WorkText(std::string_view(changed, size));
}

}  // namespace

WorkText UpperText(std::string_view text) {
  return ChangeCase<UpperChar, UpperWord>(text);
}

WorkText LowerText(std::string_view text) {
  return ChangeCase<LowerChar, LowerWord>(text);
}
