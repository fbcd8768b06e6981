// twcfg check: what a sysop setting up a host needs to know about a TW.CFG
// before the first scheduled run: its fields, the working directories in
// both forms, and everything that would keep jobs from moving. It runs in
// the DOS view the caller's environment gives, so it sees what the
// converters will see when they run with that environment.
#pragma once

#include <ostream>
#include <string>

#include "common/gateway_config.h"

enum class CheckedProgram { kTw2fx, kTw2uupc };

struct CheckRequest {
  CheckedProgram program = CheckedProgram::kTw2fx;
  std::string config_path;   // host path of the TW.CFG, as given
  std::string programs_dir;  // DOS path of tw2uupc's folder, ending in "\"
  // DOS path of the folder the runs start in, ending in "\": that of
  // TW.CFG, as the scheduling examples run them; empty when it lies on no
  // drive.
  std::string run_dir;
  // The host's COMSPEC; empty when it has none and the stand-in beside
  // tw2uupc takes its place.
  std::string comspec;
  // The login name the converters run as, whose right to write in the
  // working folders is checked.
  std::string user;
};

// Writes the report to `out`, each problem on a line of its own beginning
// "problem: " and saying what to change; returns the number of problems.
int CheckConfig(const GatewayConfig& config, const CheckRequest& request,
                std::ostream& out);
