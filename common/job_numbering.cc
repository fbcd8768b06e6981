#include "common/job_numbering.h"

#include <bitset>
#include <cstdint>
#include <string>

#include "common/text_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"

namespace {

constexpr uint16_t kHighestJob = 65535;

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

using CarriedNumbers = std::bitset<65536>;

// A job file's number is its rank, as the gateway folds it into 16 bits.
bool JobNumberRank(std::string_view name, uint16_t* rank) {
  int32_t value = 0;
  if (name.size() < 2 || !ParseWholeNumber(name.substr(2), &value)) {
    return false;
  }
  *rank = static_cast<uint16_t>(static_cast<uint32_t>(value));
  return true;
}

// Visits the entries `prefix` + number of `dir` from the highest number
// down, marking their numbers; `all` visits every one, else those down to
// the highest file. `highest` is raised to the highest number a file
// carries and `top` to the highest of any entry. A hidden or a system file
// under such a name counts as a job does. A folder only keeps its own
// number: no move could give a pair its name, but it is no job, and the
// numbers after it stay free. False when the folder could not be read: a
// number it may hold is then not known to be free. A folder that is not
// there holds none.
bool ScanPrefix(std::string_view dir, std::string_view prefix, bool all,
                CarriedNumbers& carried, uint16_t& highest, uint16_t& top) {
  dos::Search search;
  int code =
      dos::FindFirstRanked(Concat(dir, prefix, "*.*"), JobNumberRank, &search);
  while (code == 0) {
    uint16_t number = 0;
    JobNumberRank(search.found.name, &number);
    carried.set(number);
    if (number > top) top = number;
    const bool folder = (search.found.attr & dos::kDirectory) != 0;
    if (!folder && number > highest) highest = number;
    if (!folder && !all) return true;
    code = dos::FindNext(&search);
  }
  return code == dos::kNoMoreFiles || code == dos::kPathNotFound;
}

FileName FormatJobNumber(uint16_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, int32_t* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

namespace {

// The first number above `floor` and above every file of `folder` that no
// entry there carries, in `next` (65536 when there is none); `top` is the
// highest number any entry carries. False when the folder cannot be read.
bool FirstFreeAbove(const FullName& folder, uint16_t floor,
                    CarriedNumbers& carried, uint32_t& next, uint16_t& top) {
  uint16_t highest = floor;
  if (!ScanPrefix(folder, "D_", false, carried, highest, top) ||
      !ScanPrefix(folder, "X_", false, carried, highest, top)) {
    return false;
  }
  // Every entry above the highest file was visited: the folders there.
  next = highest + 1u;
  while (next <= kHighestJob && carried.test(next)) ++next;
  return true;
}

}  // namespace

FileName NextJobNumber(std::string_view dir, bool* above_all) {
  const dos::OneLookAtChanges look;
  if (above_all != nullptr) *above_all = false;
  const FullName folder(dir);
  CarriedNumbers carried;
  uint16_t highest = 0;
  uint16_t top = 0;
  uint32_t next = 0;
  if (!FirstFreeAbove(folder, 0, carried, next, top)) return {};
  if (next <= kHighestJob) {
    if (above_all != nullptr) *above_all = next > top;
    return FormatJobNumber(static_cast<uint16_t>(next));
  }
  // One more than 65535 would wrap onto a job still waiting here, so the
  // lowest number no entry carries is taken instead.
  if (!ScanPrefix(folder, "D_", true, carried, highest, top) ||
      !ScanPrefix(folder, "X_", true, carried, highest, top)) {
    return {};
  }
  for (uint32_t n = 1; n <= kHighestJob; ++n) {
    if (!carried.test(n)) return FormatJobNumber(static_cast<uint16_t>(n));
  }
  return {};
}

FileName FollowingJobNumber(std::string_view number) {
  int32_t value = 0;
  if (!ParseWholeNumber(number, &value) || value < 0 || value >= kHighestJob) {
    return {};
  }
  return FormatJobNumber(static_cast<uint16_t>(value + 1));
}

FileName FollowingFreeJobNumber(std::string_view dir, std::string_view number) {
  const dos::OneLookAtChanges look;
  int32_t value = 0;
  if (!ParseWholeNumber(number, &value) || value < 0 || value >= kHighestJob) {
    return {};
  }
  CarriedNumbers carried;
  uint16_t top = 0;
  uint32_t next = 0;
  if (!FirstFreeAbove(FullName(dir), static_cast<uint16_t>(value), carried,
                      next, top) ||
      next > kHighestJob) {
    return {};
  }
  return FormatJobNumber(static_cast<uint16_t>(next));
}

WorkName StripSystemPrefix(std::string_view system_name,
                           std::string_view file_name) {
  const WorkName system(system_name);
  const WorkText upper_system = UpperText(system);
  const WorkText upper_file = UpperText(file_name);
  std::size_t match = 0;
  while (match < upper_system.Size() &&
         upper_file.View().find(upper_system.View().substr(0, match + 1)) !=
             std::string_view::npos) {
    ++match;
  }
  if (match == 0) return file_name;
  const std::size_t at =
      upper_file.View().find(upper_system.View().substr(0, match));
  return file_name.substr(at + match);
}
