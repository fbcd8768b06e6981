// Command tails, the one line of arguments a DOS program receives, and the
// words a DOS C runtime makes of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The words a DOS C runtime makes of a command tail (argv[1..]), by the
// Microsoft runtime's rules: spaces and tabs separate words; double quotes
// group and are removed; 2n backslashes before a quote give n backslashes
// and the quote counts, 2n+1 give n and a literal quote; other backslashes
// are literal; "" inside quotes is a literal quote. The tail ends at a NUL,
// as the runtime reads it as a C string.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// A tail that SplitCommandTail turns back into exactly `words`: the words
// joined by single spaces, each quoted only where it needs to be. Words
// must not hold a NUL.
std::string JoinCommandTail(const std::vector<std::string>& words);

// What Windows' cmd.exe must be given for a tail "/C COMMAND" so that the
// program COMMAND names gets the rest of COMMAND byte for byte, as
// COMMAND.COM passed it on: cmd reads & | < > ( ) ^ outside double quotes,
// % and ! anywhere, and drops the outer quotes of its /C line. Any other
// tail goes as it is.
std::string CmdExeTail(std::string_view tail);

}  // namespace dos
