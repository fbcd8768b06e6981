#include "platform/command_tail.h"

namespace dos {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(std::string_view word) {
  // An empty word left bare would vanish when the tail is split again.
  return word.empty() || word.find_first_of(" \t\"") != std::string_view::npos;
}

bool IsCmdMeta(char c) {
  return c == '&' || c == '|' || c == '<' || c == '>' || c == '(' ||
         c == ')' || c == '^';
}

}  // namespace

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  tail = tail.substr(0, tail.find('\0'));
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    if (i == tail.size()) break;
    std::string word;
    bool quoted = false;
    while (i < tail.size()) {
      std::size_t slashes = 0;
      while (i < tail.size() && tail[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < tail.size() && tail[i] == '"') {
        // Three backslashes and a quote give one backslash and a literal quote: 3 / 2 is 1, and
        // the odd one escapes the quote.
        word.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          word += '"';
        } else if (quoted && i + 1 < tail.size() && tail[i + 1] == '"') {
          word += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      word.append(slashes, '\\');
      // A blank inside quotes belongs to the word, so an unclosed quote takes in the rest of the
      // tail.
      if (i == tail.size() || (!quoted && IsBlank(tail[i]))) break;
      word += tail[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string JoinCommandTail(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) {
    if (!tail.empty()) tail += ' ';
    if (!NeedsQuotes(word)) {
      tail += word;
      continue;
    }
    tail += '"';
    std::size_t slashes = 0;
    for (const char c : word) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      // Backslashes before a quote, the word's own or the closing one,
      // are doubled so that they stay backslashes.
      tail.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
      tail += c;
      slashes = 0;
    }
    // Without the doubling, the splitter would take the closing quote after a last backslash as a
    // literal one.
    tail.append(2 * slashes, '\\');
    tail += '"';
  }
  return tail;
}

std::string CmdExeTail(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && IsBlank(tail[start])) ++start;
  if (tail.size() < start + 2 || tail[start] != '/' ||
      (tail[start + 1] != 'C' && tail[start + 1] != 'c')) {
    return std::string(tail);
  }
  start += 2;
  while (start < tail.size() && IsBlank(tail[start])) ++start;
  // /D: no AutoRun command of the registry runs first; /V:OFF: "!" is a
  // character; /S: the outer quotes are dropped and nothing else.
  std::string line = "/D /V:OFF /S /C \"";
  bool quoted = false;
  for (const char c : tail.substr(start)) {
    if (c == '%') {
      // A "%" followed by quotes begins no variable name that is set, and
      // the program's runtime drops the quotes again, in a word or out.
      line += quoted ? "\"%\"" : "%\"\"";
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && IsCmdMeta(c)) line += '^';
    line += c;
  }
  line += '"';
  return line;
}

}  // namespace dos
