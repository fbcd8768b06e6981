// What UUCP names are made of. A name reaches UUPC_SYS.EXE on a command
// line split into words, so a name that holds anything else would reach
// it split, or as another name.
#pragma once

#include <string_view>

// True when `name` is not empty and made only of what UUCP names are made
// of: letters, digits, ".", "_", "-", and spaces between words.
bool IsUucpName(std::string_view name);
// True for a UUCP system name: not empty, letters, digits, ".", "_" and
// "-" only; a space would split the helper's command line.
bool IsUucpSystemName(std::string_view name);
