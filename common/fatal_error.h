// The rule for unchecked failures: one line on the console naming the error
// and the file, then the program ends with the error's number after its
// end-of-program procedures have run.
//
// A job's files change in steps that must all be taken (a pair's two moves,
// a command file's rename and the deletion of the gateway's copy). From
// BeginCommit to EndCommit the signals that would end the run wait, and a
// screen that refuses a status line ends the run only at EndCommit, once
// the job is whole: the screen is a view, the files are the truth.
// Commits nest; the outermost one counts.
#pragma once

#include <string_view>

// Does nothing for 0; otherwise reports and ends the program.
void CheckIo(int code, std::string_view file_name);
[[noreturn]] void FatalIoError(int code, std::string_view file_name);
// CheckIo for a write to the screen, which waits for a commit under way.
void CheckScreen(int code);
void BeginCommit();
void EndCommit();
// Whether the run is to end when the commit under way does (a screen refused
// a line, or a signal to end the run came): a commit of many steps takes no
// new ones then.
bool EndWaits();
