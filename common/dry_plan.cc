#include "common/dry_plan.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/file_ops.h"
#include "common/run_tally.h"
#include "common/text_helpers.h"

namespace {

struct PlannedFile {
  std::string source;
  std::string content;
  bool written = false;
};

// Outside the arena, so that they stay while a child runs.
std::unordered_map<std::string, PlannedFile> places;
std::unordered_set<std::string> taken_away;

// Full paths fit UpperText's capacity; what would not is never a move.
std::string Key(std::string_view path) {
  return std::string(UpperText(path).View());
}

const PlannedFile* PlannedAt(std::string_view target) {
  if (places.empty()) return nullptr;
  const auto found = places.find(Key(target));
  return found == places.end() ? nullptr : &found->second;
}

}  // namespace

void PlanMove(std::string_view source, std::string_view target) {
  if (!DryRun()) return;
  places[Key(target)] = PlannedFile{std::string(source), {}, false};
  taken_away.insert(Key(source));
}

void PlanContent(std::string_view target, std::string_view content) {
  if (!DryRun()) return;
  PlannedFile& file = places[Key(target)];
  file.content = content;
  file.written = true;
}

bool PlannedInto(std::string_view target) {
  return PlannedAt(target) != nullptr;
}

bool PlannedAway(std::string_view source) {
  return !taken_away.empty() && taken_away.contains(Key(source));
}

bool PlannedSameBytes(std::string_view target, std::string_view source) {
  const PlannedFile* file = PlannedAt(target);
  return file != nullptr && !file->written && SameBytes(source, file->source);
}

bool PlannedHolds(std::string_view target, std::string_view content) {
  const PlannedFile* file = PlannedAt(target);
  return file != nullptr && file->written && file->content == content;
}
