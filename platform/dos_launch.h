// The DOS rules of a launch that every backend's dos_process.cc follows:
// which host file a program path starts, and the return word the last
// child left, with whether a child may still be at work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// The high byte of a return word: how the child ended (kTimeLimitEnd, in
// dos_process.h, is ours beside these).
inline constexpr uint16_t kNormalEnd = 0;
inline constexpr uint16_t kBreakEnd = 1;
inline constexpr uint16_t kCriticalErrorEnd = 2;

// The return word of a child that ended as `end` says, with the low byte
// of `low`.
uint16_t ReturnWord(uint16_t end, uint32_t low);

// The host file a program path leads to, the way the DOS view shows files:
// 0, kFileNotFound, kPathNotFound, kInvalidDrive, or kAccessDenied for a
// folder.
int FindProgram(std::string_view program, std::string* host);

// Records the last child's return word (ChildReturnWord).
void NoteChildEnd(uint16_t word);
// A child whose end, or whose descendants, could not be learned may still
// be at work, writing files a later child would be taken to have written.
// DOS runs one child at a time: none starts after it, and its word tells
// a critical error.
void NoteChildUnsettled();
bool ChildUnsettled();

}  // namespace dos
