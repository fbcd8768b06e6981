// DOS 8.3 names: which host names the programs may see, and the 11-byte
// template rule by which DOS matches names against patterns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// True for a name of 1 to 8 characters, optionally a dot and 1 to 3 more,
// all from the set DOS allows in a file name (either letter case).
bool IsShortName(std::string_view name);

// For a valid 8.3 name, its 11-byte template (upper-cased, blank-padded)
// into `key`, and in `*lower` bit i set where byte i of the name is a
// lower-case letter; false, and `key` and `*lower` undefined, for any
// other name. The check and the template in one pass.
bool ShortTemplate(std::string_view name, std::array<char, 11>* key,
                   uint16_t* lower);

// A letter, or a name, as DOS upper-cases it: only "a" to "z" change.
char UpperLetter(char c);
std::string UpperName(std::string_view name);

// True when the name holds "*" or "?".
bool HasWildcards(std::string_view name);

// The 8 + 3 byte template of a name or pattern: upper-cased, blank-padded,
// "*" filling the rest of its field with "?".
std::string TemplateOf(std::string_view name);

// True when an 8.3 name matches a DOS pattern by the 11-byte template rule.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// True when an 8.3 name matches a pattern whose template is `wanted`: a
// search makes the template once for all the names it tries.
bool FitsTemplate(std::string_view name, std::string_view wanted);

}  // namespace dos
