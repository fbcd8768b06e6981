// A dry run's listing for pipes and programs, on standard output: the run's
// lines as the transcript gives them, or with --json one JSON object a job,
// each telling the job's files and whether it would move or why it waits.
// A real run lists nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/run_tally.h"
#include "platform/dos_files.h"

enum class ListingForm : uint8_t { kLines, kJson };

// Starts the listing of a dry run of `program` with the remote `system`.
void StartListing(ListingForm form, std::string_view program,
                  std::string_view system);
// The pass whose jobs follow, and the gateway's folder it works on.
void ListPass(JobWay way, std::string_view gateway_dir);
// A status line or the summary as the transcript has it, and its message:
// a line of the lines' listing; in a job's object, the last line that is
// no "Would move" tells what came of the job. 0, or why standard output
// refused the line.
int ListLine(std::string_view line, std::string_view message);
// A file of the job at hand, moved to `target` (empty where none is known),
// with its size and age as a search found it; null: looked up here.
void ListFile(std::string_view source, std::string_view target,
              const dos::DirEntry* found = nullptr);
// The job at hand ends: it would move, or it waits for `why`.
void ListJobEnd(std::optional<WaitReason> why);

// `text`, code page 437 bytes, as a JSON string: quoted, with every byte
// at or above 0x80 and every control byte as the \u escape of its Unicode
// character.
std::string JsonString(std::string_view text);
