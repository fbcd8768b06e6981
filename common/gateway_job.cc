#include "common/gateway_job.h"

#include "common/text_helpers.h"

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
