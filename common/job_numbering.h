// Job numbers of the gateway's inbound D_/X_ pairs, and taking the sending
// system's name off a data-file reference.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"

// The next free job number of a directory (ending in "\"), zero-padded to
// four digits: one more than the highest number a file there carries, past
// the numbers of folders named like jobs; empty when every number from 0001
// to 65535 is taken, or when the directory cannot be read. `above_all`, when given, says whether the
// number is above every number there, so that while no other program adds
// to the folder, each number after it is the next in turn.
FileName NextJobNumber(std::string_view dir, bool* above_all = nullptr);
// The number after `number` (one NextJobNumber gave): what NextJobNumber
// gives once a pair under `number` is the highest there. Empty after 65535,
// where the numbers start again from the lowest free one.
FileName FollowingJobNumber(std::string_view number);
// The number a pair after one under `number` takes in `dir` (ending in
// "\"), where no file carries a higher one, as a run that had made that
// pair would find it: the first above it that no folder there keeps.
// Empty after 65535, as above, or when the directory cannot be read.
FileName FollowingFreeJobNumber(std::string_view dir, std::string_view number);
// Reads a job file's number after its prefix: leading spaces, an optional
// sign, then decimal digits or "$" and hex digits, nothing after, and a
// value that fits a signed 32-bit number. False when the text is no such
// number.
bool ParseWholeNumber(std::string_view text, int32_t* value);
// Removes everything up to and including the longest leading part of
// `system_name` found in `file_name` (compared without regard to case).
WorkName StripSystemPrefix(std::string_view system_name,
                           std::string_view file_name);
