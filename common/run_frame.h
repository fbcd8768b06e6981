// The run frame both converters share: configuration, title screen, mode
// word, working directories, then the passes in their fixed order.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/gateway_config.h"
#include "common/line_reader.h"
#include "common/text.h"

enum RunMode : uint8_t {
  kBothPasses = 0,
  kInboundOnly = 1,   // "TOSS"
  kOutboundOnly = 2,  // "SCAN"
  kNoPass = 255,      // tw2uupc without its helper
};

// Values the frame keeps for the whole run and hands to the passes.
struct RunValues {
  Text<79> config_dir;
  uint16_t config_error = 0;
  GatewayConfig config;
  uint8_t run_mode = kBothPasses;
  Text<128> uupc_sys_path;
  Text<79> gateway_inbound_dir;
  Text<79> gateway_outbound_dir;
  Text<79> transport_inbound_dir;
  Text<79> transport_system_dir;
  LineReader reader;
};

// The mode the first command-line word selects.
uint8_t ParseRunMode(std::string_view first_word);
// The directory name of a system name: its first 7 characters, made a
// valid file name without dots.
Text<12> SystemDirName(std::string_view system_name);
// Derives the four working directories from the configuration.
void BuildWorkingDirs(RunValues& run);

// What distinguishes one converter from the other.
struct Converter {
  std::string_view title;
  bool uses_uupc_sys = false;  // tw2uupc: needs UUPC_SYS.EXE beside itself
  void (*start_up)() = nullptr;  // runs before the configuration is read
  void (*inbound_pass)(RunValues& run) = nullptr;
  void (*outbound_pass)(RunValues& run) = nullptr;
};

// Runs one converter from start to end; returns the exit code.
int RunConverter(const Converter& converter, RunValues& run, int argc,
                 char** argv);
