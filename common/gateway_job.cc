#include "common/gateway_job.h"

#include <algorithm>

#include "common/text_helpers.h"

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
