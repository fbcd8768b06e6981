// File operations on every file matching a pattern, and directory tests.
// Moves are renames only, never copies.
#pragma once

#include <string_view>

// Deletes every ordinary file matching `pattern`; with `clear_attributes`
// a read-only file is made deletable first. Failures are ignored.
void DeleteMatching(bool clear_attributes, std::string_view pattern);
// Renames the ordinary files matching `source` to `target` (a file, or a
// directory when the target ends in "\"). True when at least one file moved
// and no rename failed.
bool MoveFiles(bool replace, std::string_view source, std::string_view target);
// True when `dir` names an existing directory with no attribute but
// directory (or is an existing drive root).
bool DirExists(std::string_view dir);
// Creates every missing level of `dir`; true only when its last level was
// created by this call.
bool MakePath(std::string_view dir);
