#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  std::string tail;
  Words words;
};

TEST(SplitCommandTailTest, FollowsTheMicrosoftRuntime) {
  // A tail of three backslashes, a quote and x y gives two words, because the odd backslash makes
  // the quote literal and so the blank still separates. The row with a NUL passes its length, 7,
  // since a string made from the bare literal would stop at the NUL.
  const SplitCase cases[] = {
      {"", {}},
      {" \t ", {}},
      {"/C Z:\\UUPC\\UUPC_SYS.EXE 2 gwnode hubsys nulo D.hubsysB0017",
       {"/C", "Z:\\UUPC\\UUPC_SYS.EXE", "2", "gwnode", "hubsys", "nulo",
        "D.hubsysB0017"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"\"two words\" x", {"two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unclosed tail", {"unclosed tail"}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
      {"trail\\\\", {"trail\\\\"}},
      {"\\\\\"x y\"", {"\\x y"}},
      {"\\\\\\\"x y", {"\\\"x", "y"}},
      {"\\\"", {"\""}},
      {"\"a \\\"b\\\" c\"", {"a \"b\" c"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"\"", {"\""}},
      {"a\"\"b", {"ab"}},
      {"\"a\"\"b\" c", {"a\"b", "c"}},
      {";|&$(id)>out `x`", {";|&$(id)>out", "`x`"}},
      {std::string("a b\0c d", 7), {"a", "b"}},
      {"a\rb", {"a\rb"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(dos::SplitCommandTail(c.tail), c.words) << c.tail;
  }
}

struct JoinCase {
  Words words;
  std::string tail;
};

TEST(JoinCommandTailTest, QuotesOnlyWhereNeeded) {
  const JoinCase cases[] = {
      {{}, ""},
      {{"2", "gwnode", "D.hubsysB0017"}, "2 gwnode D.hubsysB0017"},
      {{"C:\\UUPC\\"}, "C:\\UUPC\\"},
      {{""}, "\"\""},
      {{"two words"}, "\"two words\""},
      {{"a\"b"}, "\"a\\\"b\""},
      {{"dir\\ x\\"}, "\"dir\\ x\\\\\""},
      {{"a\\\"b"}, "\"a\\\\\\\"b\""},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(dos::JoinCommandTail(c.words), c.tail) << c.tail;
  }
}

TEST(JoinCommandTailTest, SplitGivesTheWordsBack) {
  // Shell characters, line ends and bytes above 0x7F must come through as plain text. No sample
  // holds a NUL, which JoinCommandTail does not accept.
  const Words samples[] = {
      {"plain", "", "two words", "tab\there"},
      {"\"", "\"\"", "say \"hi\"", "\"quoted\""},
      {"\\", "\\\\", "end\\", "end \\", "a\\\"b", "\\\\\"", "\\ \""},
      {";", "|", "&", "$(touch PWNED)", ">OUT.TXT", "`id`", "'q'", "%PATH%"},
      {"\r", "cr\rlf\n", "\x80\xff"},
  };
  for (const Words& words : samples) {
    const std::string tail = dos::JoinCommandTail(words);
    EXPECT_EQ(dos::SplitCommandTail(tail), words) << tail;
  }
}

struct CmdCase {
  std::string tail;
  std::string line;
};

// cmd.exe gets the escapes it reads and takes away, and nothing of what
// cmd reads reaches it bare outside quotes.
TEST(CmdExeTailTest, EscapesWhatCmdReads) {
  const CmdCase cases[] = {
      {"/C X.EXE a&b^c|d<e>f", "/D /V:OFF /S /C \"X.EXE a^&b^^c^|d^<e^>f\""},
      {"/c X.EXE (1)!x!'`", "/D /V:OFF /S /C \"X.EXE ^(1^)!x!'`\""},
      {"/C X.EXE %PATH% 100%",
       "/D /V:OFF /S /C \"X.EXE %\"\"PATH%\"\" 100%\"\"\""},
      {"/C \"C:\\PROG FILES\\A&B%\\X.EXE\" 2",
       "/D /V:OFF /S /C \"\"C:\\PROG FILES\\A&B\"%\"\\X.EXE\" 2\""},
      {"  /C  X.EXE", "/D /V:OFF /S /C \"X.EXE\""},
      {"/K X.EXE a&b", "/K X.EXE a&b"},
      {"", ""},
  };
  for (const CmdCase& c : cases) {
    EXPECT_EQ(dos::CmdExeTail(c.tail), c.line) << c.tail;
  }
}

// The quotes put in around a "%" are gone again once the program's
// runtime has split its line.
TEST(CmdExeTailTest, TheProgramGetsTheSameWords) {
  for (const std::string tail :
       {"/C X.EXE 2 D.gwnodeA%B%C 100%", "/C \"C:\\A%B\\X.EXE\" %x"}) {
    std::string line = dos::CmdExeTail(tail);
    // What cmd runs: its /S line without the outer quotes, the escapes
    // taken away.
    line = line.substr(line.find('"') + 1);
    line.pop_back();
    std::string run;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '^') ++i;
      run += line[i];
    }
    EXPECT_EQ(dos::SplitCommandTail(run),
              dos::SplitCommandTail(tail.substr(3)))
        << tail;
  }
}

}  // namespace
