// The man pages as a reader sees them: rendered by mandoc, with every line
// they quote as the programs print it, and no macro of the source left in
// the text or eaten by another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMandoc[] = "/usr/bin/mandoc";

const char* const kPages[] = {"man/tw2fx.1", "man/tw2uupc.1", "man/twcfg.1",
                              "man/tw.cfg.5"};

std::string ReadSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs of white space made one space, as the filling of a page makes them.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// The page as text on one very wide line a paragraph, without the
// overstrikes of bold and underlined letters (each a letter or a UTF-8
// sequence, a backspace, then the letter).
std::string Rendered(const char* page) {
  ProgramRun run;
  run.program = kMandoc;
  run.args = {"-T", "utf8", "-O", "width=1000", page};
  run.cwd = TW_SOURCE_DIR;
  const ProgramResult rendered = RunProgram(run);
  EXPECT_EQ(rendered.exit_code, 0) << rendered.err;
  std::string text;
  for (const char c : rendered.out) {
    if (c != '\b') {
      text += c;
      continue;
    }
    while (!text.empty() &&
           (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
      text.pop_back();
    }
    if (!text.empty()) text.pop_back();
  }
  return Collapsed(text);
}

// What the source's quoting macros ask to be shown: their words as plain
// words, the delimiters at the end (which mdoc sets after the closing
// quote) dropped, the escapes a page uses here resolved. A word that is a
// macro's name has to be escaped (\&No) to stay a word; one that is not
// shows up here and not in the rendered page.
struct Quote {
  std::string text;
  std::string open;
  std::string close;
  int line = 0;
};

std::vector<Quote> Quotes(const std::string& source) {
  std::vector<Quote> quotes;
  std::istringstream lines(source);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    Quote quote;
    quote.line = number;
    std::string rest;
    for (const char* head : {".Dq ", ".Pq Dq "}) {
      if (line.starts_with(head)) {
        rest = line.substr(std::string(head).size());
        quote.open = "\u201c";
        quote.close = "\u201d";
      }
    }
    if (line.starts_with(".Ql ")) {
      rest = line.substr(4);
      quote.open = "\u2018";
      quote.close = "\u2019";
    }
    if (rest.empty() || rest.find('"') != std::string::npos) continue;
    std::vector<std::string> words;
    std::istringstream split(rest);
    for (std::string word; split >> word;) words.push_back(word);
    while (!words.empty() && words.back().size() == 1 &&
           std::string_view(".,:;)?!]").find(words.back()[0]) !=
               std::string_view::npos) {
      words.pop_back();
    }
    for (const std::string& word : words) {
      if (!quote.text.empty()) quote.text += ' ';
      quote.text += word;
    }
    std::string plain;
    bool unknown_escape = false;
    for (std::size_t i = 0; i < quote.text.size(); ++i) {
      if (quote.text[i] != '\\') {
        plain += quote.text[i];
        continue;
      }
      const char next = i + 1 < quote.text.size() ? quote.text[i + 1] : 0;
      if (next == 'e') plain += '\\';
      if (next == '-') plain += '-';
      unknown_escape = unknown_escape || (next != 'e' && next != '-' &&
                                          next != '&');
      ++i;
    }
    if (unknown_escape || plain.empty()) continue;
    quote.text = plain;
    quotes.push_back(quote);
  }
  return quotes;
}

// Every string the programs' own code holds, adjacent literals joined as
// the compiler joins them, escapes resolved.
std::string CodeStrings() {
  std::string all;
  for (const char* dir : {"common", "fx", "uupc", "tools", "platform"}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(TW_SOURCE_DIR) / dir)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".cc") && !name.ends_with(".h")) continue;
      if (name.ends_with("_test.cc")) continue;
      const std::string code = ReadSource(entry.path());
      std::string joined;
      bool in_joined = false;
      for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
          i = code.find('\n', i);
          if (i == std::string::npos) break;
          continue;
        }
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
          i = code.find("*/", i + 2);
          if (i == std::string::npos) break;
          ++i;
          continue;
        }
        if (c == '\'') {
          i += code[i + 1] == '\\' ? 3 : 2;
          continue;
        }
        if (c == '"') {
          for (++i; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] == '\\' && i + 1 < code.size()) {
              ++i;
              joined += code[i] == 'n' ? '\n' : code[i];
            } else {
              joined += code[i];
            }
          }
          in_joined = true;
          continue;
        }
        if (in_joined && c != ' ' && c != '\n') {
          all += joined + '\0';
          joined.clear();
          in_joined = false;
        }
      }
    }
  }
  return all;
}

// A quoted line's parts that the code prints as they are: what lies
// between the words that stand for a value (FOLDER, a number, a DOS path
// or file name, a UUCP name, an ellipsis, the host's words for an error).
std::vector<std::string> FixedParts(const std::string& text) {
  static const std::regex value(
      "\\b(FOLDER|PATH|NAME|N|MEANING|SOURCE|TARGET|USER|WHY|COMSPEC|FILE|"
      "PLACE|EXECUTEFILE|GATEWAY)\\b|[0-9]+|[A-Z]:\\\\[^ ]*\\\\|"
      "[A-Z0-9_]+\\.(\\$\\$\\$|[A-Z0-9]{1,3}\\b)|\\b[CDX]\\.[A-Za-z0-9]+\\b|"
      "\\.\\.\\.|Permission denied");
  std::vector<std::string> parts;
  std::sregex_token_iterator it(text.begin(), text.end(), value, -1);
  for (; it != std::sregex_token_iterator(); ++it) parts.push_back(*it);
  return parts;
}

bool Punctuation(char c) {
  return std::string_view(" :;,.()\\").find(c) != std::string_view::npos;
}

// Whether `part` is made of texts the code holds, one after another (the
// code joins a line from pieces), each at least a few characters long;
// spaces and punctuation between them count as joined.
bool MadeOfCodeStrings(const std::string& part, const std::string& code) {
  std::size_t at = 0;
  while (at < part.size()) {
    std::size_t length = 0;
    while (at + length < part.size() &&
           code.find(part.substr(at, length + 1)) != std::string::npos) {
      ++length;
    }
    if (length >= 5 || at + length == part.size()) {
      at += length;
    } else if (Punctuation(part[at])) {
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

class ManPagesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(kMandoc)) GTEST_SKIP() << "mandoc is not installed";
  }
};

TEST_P(ManPagesTest, RendersWithoutAStrayMacroName) {
  const std::string text = Rendered(GetParam());
  // Names of macros that are no English word; "It", "No" and the like
  // count only where another macro's name follows them.
  static const std::regex stray(
      "(^|[ (])(\\.{1,2}[A-Z][a-z]|Dq|Pa|Ev|Ql|Sq|Pq|Xr|Fl|Ar|Cm|Sy|Nm|Bl|El|"
      "Bd|Ed|Pp|Ss|Sh|Ns|Dv|Va|Sx|Oo|Oc|Aq|Qq|Ic|"
      "(It|No|In|At|An|Do|So|Li|Em|Op|Ta) (Dq|Pa|Ev|Ql|Sq|Pq|Xr|Fl|Ar|Cm|Sy|"
      "Nm|Ns|Li|Em|No|Op))([ ,.;:)]|$)");
  std::smatch found;
  EXPECT_FALSE(std::regex_search(text, found, stray))
      << GetParam() << ": \"" << found.str() << "\" in ..."
      << text.substr(found.position() > 60 ? found.position() - 60 : 0, 160);
}

TEST_P(ManPagesTest, ShowsEveryQuotedLineAsItIsWritten) {
  const std::string text = Rendered(GetParam());
  const std::vector<Quote> quotes =
      Quotes(ReadSource(fs::path(TW_SOURCE_DIR) / GetParam()));
  EXPECT_FALSE(quotes.empty());
  for (const Quote& quote : quotes) {
    EXPECT_NE(text.find(quote.open + Collapsed(quote.text) + quote.close),
              std::string::npos)
        << GetParam() << ":" << quote.line << ": " << quote.text;
  }
}

// The lines a page quotes from a run are the lines the programs print:
// each part between the values is text of the code's own.
TEST_P(ManPagesTest, QuotesTheProgramsLinesAsTheyPrintThem) {
  static const std::string code = CodeStrings();
  for (const Quote& quote :
       Quotes(ReadSource(fs::path(TW_SOURCE_DIR) / GetParam()))) {
    // Short quotes are names and words of the text, no lines; a quote
    // that begins with a program's name is a command to type.
    if (std::count(quote.text.begin(), quote.text.end(), ' ') < 3) continue;
    if (quote.text.starts_with("tw2fx ") ||
        quote.text.starts_with("tw2uupc ") ||
        quote.text.starts_with("twcfg ")) {
      continue;
    }
    for (const std::string& part : FixedParts(quote.text)) {
      EXPECT_TRUE(MadeOfCodeStrings(part, code))
          << GetParam() << ":" << quote.line << ": \"" << part
          << "\" of: " << quote.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ManPagesTest, ::testing::ValuesIn(kPages),
                         [](const auto& page) {
                           std::string name = fs::path(page.param).filename();
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

}  // namespace
