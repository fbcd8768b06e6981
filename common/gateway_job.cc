#include "common/gateway_job.h"

#include <algorithm>

#include "common/dry_plan.h"
#include "common/file_ops.h"
#include "common/job_listing.h"
#include "common/text_helpers.h"
#include "platform/dos_files.h"

namespace {

// The stem's characters in upper case, first in the highest byte, so that
// the values keep the stems' order and a listing's stems come in at the end.
uint64_t Packed(std::string_view stem) {
  uint64_t packed = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned char c =
        i < stem.size() ? static_cast<unsigned char>(UpperChar(stem[i])) : 0;
    packed = packed << 8 | c;
  }
  return packed;
}

}  // namespace

bool HandledStems::Note(std::string_view stem) {
  const uint64_t packed = Packed(stem);
  if (stems_.empty() || stems_.back() < packed) {
    stems_.push_back(packed);
    return true;
  }
  const auto at = std::lower_bound(stems_.begin(), stems_.end(), packed);
  if (at != stems_.end() && *at == packed) return false;
  stems_.insert(at, packed);
  return true;
}

bool GatewayStem(std::string_view name, FileName& stem) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const WorkText extension = UpperText(name.substr(dot));
  for (const std::string_view kind : kGatewayJobKinds) {
    if (extension == kind) {
      stem = name.substr(0, dot);
      return true;
    }
  }
  return false;
}

bool GatherJobFiles(std::string_view gateway_dir, std::string_view stem,
                    const JobFilePlace& place, std::vector<JobFile>& files) {
  bool placed = true;
  for (const std::string_view kind : kGatewayJobKinds) {
    dos::Search search;
    if (dos::FindFirst(Concat(gateway_dir, stem, kind), 0, &search) != 0) {
      continue;
    }
    const FileName found(search.found.name);
    JobFile file{kind, Concat(gateway_dir, found), {}, false};
    if (!place(found, kind, file.target)) {
      placed = false;
    } else if (!SameName(file.source, file.target)) {
      files.push_back(file);
    }
  }
  return placed;
}

const JobFile* TakenPlace(std::vector<JobFile>& files, const JobFile* written,
                          std::string_view content) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    JobFile& file = files[i];
    const bool is_written = &file == written;
    const bool planned = PlannedInto(file.target);
    bool taken = planned || PlaceTaken(file.target);
    if (taken) {
      if (planned) {
        file.over_own = is_written ? PlannedHolds(file.target, content)
                                   : PlannedSameBytes(file.target, file.source);
      } else {
        file.over_own = is_written ? Holds(file.target, content)
                                   : SameBytes(file.source, file.target);
      }
      taken = !file.over_own;
    }
    for (std::size_t j = 0; j < i; ++j) {
      taken = taken || SameName(files[j].target, file.target);
    }
    if (taken) return &file;
  }
  return nullptr;
}

bool NoJobFileHeld(const std::vector<JobFile>& files, const JobFile* written) {
  std::vector<std::string_view> sources;
  for (const JobFile& file : files) {
    if (&file != written) sources.push_back(file.source);
  }
  return NoneHeld(sources);
}

bool MoveJobFile(const JobFile& file, bool* held) {
  return MoveAnnounced(
      file.over_own ? ExistingTarget::kReplace : ExistingTarget::kKeep,
      file.source, file.source, file.target, held);
}

void ListJobFiles(const std::vector<JobFile>& files) {
  for (const JobFile& file : files) ListFile(file.source, file.target);
}
