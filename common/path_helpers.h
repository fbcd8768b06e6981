// DOS paths: take them apart, put them together, make valid short names, and
// test whether a file exists.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/text.h"

// Where the last "\" or ":" of a path is; npos where it has none.
std::size_t LastSeparator(std::string_view path);
// Appends "\" to a non-empty text that does not end in one (capacity 79).
FullName AddBackslash(std::string_view path);
// Everything up to and including the last "\" or ":" (at most 67 chars).
FullName DirPart(std::string_view path);
// The 8.3 name of the last level: name cut to 8, extension cut to ".XXX".
FileName NamePart(std::string_view path);
// A valid file name made of the first 12 characters: forbidden characters
// and dots dropped, a dot put before a 9th character.
FileName DosFileName(std::string_view name);
// Whether FileExists tries the directories of PATH as well.
enum class PathSearch { kNone, kAlongPath };

// True when an ordinary file matches `name` (a pattern is allowed).
bool FileExists(PathSearch where, std::string_view name);
