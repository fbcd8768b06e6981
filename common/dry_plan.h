// A dry run moves nothing, yet in a real run each job finds what the jobs
// before it moved: the places their files took and the files they took
// away. A dry run notes both here as it names its moves, so that every job
// is planned as the real run would find the folders. Names compare without
// regard to case; a real run notes nothing.
#pragma once

#include <string_view>

// Notes the move of `source` into `target` that a dry run would make.
void PlanMove(std::string_view source, std::string_view target);
// Notes what `target` would hold where the move writes a file of its own
// (a rewritten command file) instead of renaming its source.
void PlanContent(std::string_view target, std::string_view content);
// Whether a move the dry run would make puts a file under `target`.
bool PlannedInto(std::string_view target);
// Whether a move the dry run would make takes `source` away.
bool PlannedAway(std::string_view source);
// Whether what a planned move puts under `target` holds just the bytes of
// `source`, or, for a file written new, just `content`.
bool PlannedSameBytes(std::string_view target, std::string_view source);
bool PlannedHolds(std::string_view target, std::string_view content);
