// COMMAND.COM: the command interpreter stand-in that COMSPEC names. It
// understands only "/C PROGRAM ARGS": PROGRAM is resolved through the DOS
// view and run with exactly the words ARGS. Nothing else is interpreted (no
// redirection, pipes, variables or built-in commands), so no character of
// an argument can change what runs. It writes through C stdio: iostreams
// would set up their locales at every start, and tw2uupc starts it for
// every file it looks up. PROGRAM runs in its place, so that a program
// killed, or ended by the time limit, is no normal end to its caller either.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_process.h"

namespace {

constexpr int kExitFailed = 1;

bool IsRunSwitch(std::string_view word) { return word == "/C" || word == "/c"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !IsRunSwitch(argv[1])) {
    std::fputs("Usage: COMMAND.COM /C PROGRAM [ARGS]\n", stderr);
    return kExitFailed;
  }
  const std::vector<std::string> words(argv + 3, argv + argc);
  // The program takes this process's place: a lookup of tw2uupc costs one
  // process start the fewer, and the caller sees the program's own end.
  dos::ExecuteInPlace(argv[2], dos::JoinCommandTail(words));
  std::fputs("Bad command or file name\n", stderr);
  return kExitFailed;
}
