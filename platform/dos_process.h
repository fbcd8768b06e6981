// Starting a child program and learning how it ended: DOS's Load and
// Execute and Get Return Code of Child. The child runs to its end while the
// caller waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_tail.h"

namespace dos {

// Load and Execute: runs the program a DOS path names (resolved through the
// drive map like every other path) with `command_tail`, and waits for its end.
// 0 when the child ran; otherwise why not: 2 file not found, 3 path not found,
// 5 access denied, 8 not enough memory, 11 invalid format, 15 invalid drive.
//
// Only a regular file the DOS view shows (an 8.3 name) is started; a folder
// gives 5. The child gets the program's own environment and current
// directory, the host path as its first argument word and the words
// SplitCommandTail makes of the tail after it; no shell sees the tail. It
// starts with the break signals (SIGINT, SIGQUIT) at their defaults and no
// signal blocked, while the caller ignores the break signals until the
// child has ended. The tail is passed whole: cutting it to DOS's 126
// characters is the caller's business.
//
// On DOS a child's end was the end of everything it had started; here the
// call returns only once that holds too. The child runs in a process group
// of its own (given the terminal while it runs, when the caller has it), and
// the program is the subreaper of all it starts: when the child ends, or
// when it has not ended within the time limit (TWCHILD_LIMIT, see
// layer_settings.h), whatever of its group and of its descendants still runs
// is killed and waited for (as it is when a signal tells the program to
// stop, see StopSignal); a child that ends killed once the limit has
// passed (an interpreter whose own launch met the limit first) counts as
// ended by it. A child whose end the host cannot watch is
// killed with its group and gives 8. When the host cannot report its end, or
// which descendants it left, it gives 8 and so does every later call: what
// it started may still be at work. Should the program itself be killed
// while a child runs, a small watchdog process it keeps from its first
// launch on kills the child's process group.
int ExecuteProgram(std::string_view program, std::string_view command_tail);

// An interpreter's last command: the program a DOS path names runs in this
// process's place, found and given its words as ExecuteProgram does, with
// the break, broken-pipe and I/O signals at their defaults and no signal
// blocked, so that this process's caller sees the program's own end. Its
// process group, time limit and descendants are that caller's, as they were
// this process's. Returns only when the program could not start: why, as
// ExecuteProgram says it. Where the host cannot put a program in a
// process's place (Windows), the program runs as ExecuteProgram runs it
// and this process then ends as it ended.
int ExecuteInPlace(std::string_view program, std::string_view command_tail);

// The signal that told the program to stop while the last launch ran
// (SIGTERM or SIGHUP; the break signals stay ignored); 0 when none came. That launch then ended, and was
// waited for, with everything it had started, as at its time limit; the
// caller is to end the run, with TerminateBySignal.
int StopSignal();

// The high byte of a return word for a child the time limit ended.
inline constexpr uint16_t kTimeLimitEnd = 4;

// Get Return Code of Child: the last child's return word; low byte its exit
// code, high byte how it ended (0 normal end, ...). A child killed by a
// signal ended by break (1) for SIGINT, SIGQUIT, SIGTERM and SIGHUP, by a
// critical error (2) for any other signal; the low byte is then the signal's
// number. A child the time limit ended gives kTimeLimitEnd (4, a value of
// ours beside DOS's 0 to 3) and 0. A launch that started no child leaves the
// word as it was; 0 before the first child.
uint16_t ChildReturnWord();

// Ends the program as `return_word` says a child ended: with its exit code
// after a normal end, else killed by the same signal (SIGKILL for the time
// limit and for a child stopped as unsettled), so that an interpreter's caller learns what its child's end was.
[[noreturn]] void EndAsChildEnded(uint16_t return_word);

}  // namespace dos
