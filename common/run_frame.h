// The run frame both converters share: configuration, title screen, mode
// word, working directories, then the passes in their fixed order.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/gateway_config.h"
#include "common/line_reader.h"
#include "common/pair_move.h"
#include "common/text.h"

// The mode word: which passes a run makes. A converter may settle on a mode
// of its own beyond these three, which then runs neither pass.
struct RunMode {
  uint8_t value = 0;
  friend bool operator==(RunMode, RunMode) = default;
};
inline constexpr RunMode kBothPasses{0};
inline constexpr RunMode kInboundOnly{1};   // "TOSS"
inline constexpr RunMode kOutboundOnly{2};  // "SCAN"

bool RunsInbound(RunMode mode);
bool RunsOutbound(RunMode mode);

// Values the frame keeps for the whole run and hands to the passes.
struct RunValues {
  FullName config_dir;
  uint16_t config_error = 0;
  ConfigValues config;
  RunMode run_mode = kBothPasses;
  FullName gateway_inbound_dir;
  FullName gateway_outbound_dir;
  FullName transport_inbound_dir;
  FullName transport_system_dir;
  LineReader reader;
};
// The run values are written out and read back byte for byte while a child
// program runs, so they hold no pointer into the heap.
static_assert(std::is_trivially_copyable_v<RunValues>);

// The mode the first command-line word selects.
RunMode ParseRunMode(std::string_view first_word);
// The directory name of a system name: its first 7 characters, made a
// valid file name without dots.
FileName SystemDirName(std::string_view system_name);
// Derives the four working directories from the configuration.
void BuildWorkingDirs(RunValues& run);

// Where each converter's inbound pass takes a pair's files from, in the
// order they move. tw2fx: both from the system directory. tw2uupc: the data
// file from below the folder UUPC keeps the remote system's files in (the
// spool root and the first 8 characters of its name, where the helper's
// answers point), the execute file from the inbound folder.
PairSources FxPairSources(const RunValues& run);
PairSources UupcPairSources(const RunValues& run);

// What distinguishes one converter from the other.
struct Converter {
  std::string_view title;
  std::string_view program;  // "tw2fx", "tw2uupc": as a listing names it
  void (*start_up)() = nullptr;  // runs before the configuration is read
  // Has the last word on the mode once the command line has chosen it; gets
  // the program's own path as the frame found it at start.
  RunMode (*settle_mode)(std::string_view own_path, RunMode chosen) = nullptr;
  // Where a pair record's sources may lie.
  PairSources (*pair_sources)(const RunValues& run) = nullptr;
  void (*inbound_pass)(RunValues& run) = nullptr;
  void (*outbound_pass)(RunValues& run) = nullptr;
  // The pattern that finds the received jobs' execute files, each a job of
  // the inbound pass.
  FullPath (*received_jobs)(const RunValues& run) = nullptr;
};

// Runs one converter from start to end, and ends the program.
[[noreturn]] void RunConverter(const Converter& converter, RunValues& run,
                               int argc, char** argv);
