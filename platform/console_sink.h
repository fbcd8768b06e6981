// Where the console's output goes on the host: the controlling terminal that
// shows the screen, standard error for the plain transcript, and a host file
// for the screen dump. Each backend gives these; the screen model is ours.
#pragma once

#include <string_view>

#include "platform/terminal.h"

namespace dos {

// Opens the controlling terminal for drawing; false when there is none,
// or when TERM says it cannot draw (no TERM, an empty one, "dumb").
bool OpenTerminal();
void CloseTerminal();
// Sends bytes to the open terminal; 0 or a DOS error number.
int WriteTerminal(std::string_view bytes);
// The open terminal's size, or 80x25 when it cannot be asked; 0 columns or
// rows where the terminal does not tell them.
TerminalSize TerminalSizeNow();
int WriteStandardError(std::string_view bytes);
int WriteStandardOutput(std::string_view bytes);
// Whether standard output is the open terminal, which shows the screen.
bool StandardOutputIsTerminal();
// Whether standard output and standard error are one file, pipe or
// terminal, so that what goes to one shows in the other.
bool StandardOutputIsStandardError();
// The glyphs for standard output, as StandardErrorGlyphs for standard error.
const Glyphs& StandardOutputGlyphs();
// The glyphs in the character set of the program's locale (LC_ALL,
// LC_CTYPE, LANG), which a terminal shows: UTF-8, a set that holds some of
// them, or ASCII.
const Glyphs& TerminalGlyphs();
// Whether standard error is the journal's stream, as systemd says in
// JOURNAL_STREAM (its device and inode), so that lines may carry priorities.
bool StandardErrorIsJournal();
// The glyphs for standard error: the terminal's where it is a terminal,
// else UTF-8, as the journal and mail take it.
const Glyphs& StandardErrorGlyphs();
// Writes `bytes` as the whole content of a host file; failures are ignored,
// as the dump is only a view.
void WriteHostFile(const std::string& path, std::string_view bytes);

}  // namespace dos
