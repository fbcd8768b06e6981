// Where UUPC keeps a UUCP file: tw2uupc asks UUPC_SYS.EXE, run through the
// command interpreter, which answers in the file TWOUT.TXT.
#pragma once

#include <string>
#include <string_view>

#include "common/gateway_config.h"
#include "common/run_frame.h"
#include "common/text.h"

// What a lookup does with an answer file an earlier run of UUPC_SYS.EXE
// left in the current directory.
enum class EarlierAnswer { kRemove, kKeep };

// The answer file, in the current directory.
inline constexpr std::string_view kAnswerFile = "TWOUT.TXT";
// The most characters of a command tail that reach a DOS child.
inline constexpr std::size_t kCommandTailChars = 126;

// "2 local remote nulo NAME", the system names lower-cased.
std::string SpoolNameArguments(const ConfigValues& config,
                               std::string_view uucp_name);
// "/C " + UUPC_SYS.EXE's path (in quotes where it holds a space) + " " +
// arguments; false when that does not
// reach the child whole, as UUPC_SYS.EXE would then answer for another name.
bool SpoolNameCommandTail(std::string_view uupc_sys_path,
                          std::string_view arguments, FullPath& tail);
// Reads the first line of the answer file `name` (up to CR or Ctrl-Z, at
// most 128 characters), then closes and deletes the file; false when it
// cannot be opened. A failure to read, close or delete it is fatal.
bool TakeAnswer(std::string_view name, FullPath& answer);
// True when the answer stays below the spool root: no ".." in it, no drive
// or ":", no leading "\" or "/".
bool StaysInSpool(std::string_view answer);
// True when every level of the answer ("\" or "/" between levels) is a
// valid 8.3 name, but for an empty last one (a folder): a spool place holds
// DOS names, and a longer one would be cut onto another file's name.
bool LevelsAreDosNames(std::string_view answer);

// Asks UUPC_SYS.EXE where UUPC keeps `uucp_name`. True when it answered,
// with `spool_path` the spool root followed by the answer ("\" between
// levels); an empty answer gives the spool root itself. An answer whose
// levels are no DOS names is none, and a line says so. Where no swap file
// can be made, a line says so, and the run makes no further lookup. A
// launch that did not end normally (killed, or past the time limit) gives
// no answer, leaves no answer file, and stops the run's lookups with a line
// and the run's status 69.
bool LookupSpoolName(const RunValues& run, std::string_view uucp_name,
                     EarlierAnswer earlier, WorkText& spool_path);
