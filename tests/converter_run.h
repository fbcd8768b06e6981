// End-to-end runs of a converter on a spool tree in a temporary drive C:,
// with its TW.CFG, a fixed clock and the screen captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_drive.h"

struct ConfigFields {
  std::string transport_spool_dir = "C:\\FX\\SPOOL\\";
  std::string gateway_spool_dir = "C:\\GATE\\SPOOL\\";
  std::string local_system_name = "gwnode";
  std::string remote_system_name = "neighbr";
  std::string swap_dir;
  bool use_ems_swap = false;
};

// The 80x25 screen as the program left it.
struct Screen {
  std::string cells;  // 4000 bytes: character, attribute per cell
  // Text of a row (1-based), code page 437 bytes, trailing spaces removed.
  std::string Row(int row) const;
  uint8_t Attribute(int column, int row) const;  // 1-based
};

struct ConverterResult {
  int exit_code = -1;
  int signal = 0;  // the signal that ended the run, if one did
  std::string out;  // standard output (must stay empty)
  std::string err;  // standard error: the plain-text transcript
  Screen screen;
};

class ConverterRun {
 public:
  ConverterRun();

  TempDrive& Drive() { return drive_; }
  // Writes a 6320-byte TW.CFG at a path relative to the drive root.
  void WriteConfig(const ConfigFields& fields,
                   std::string_view relative = "GATE/TW.CFG");

  // What every run gets: drive C: mapped, TW=C:\GATE, the clock at 09:05:03
  // and the screen dumped where Run reads it.
  std::vector<std::string> Environment() const;
  // A run of a built program ("tw2fx", "tw2uupc") with the host's current
  // directory at `cwd` (relative to the drive root), ready to be changed
  // before it is started.
  ProgramRun Prepare(const std::string& program,
                     const std::vector<std::string>& args = {},
                     std::string_view cwd = "GATE") const;
  ConverterResult Run(ProgramRun run);
  // Prepares and runs; `env` entries override the usual ones.
  ConverterResult Run(const std::string& program,
                      const std::vector<std::string>& args = {},
                      std::string_view cwd = "GATE",
                      const std::vector<std::string>& env = {});

 private:
  std::string DumpPath() const { return drive_.Root() + ".screen"; }

  TempDrive drive_;
};

// Every file of a folder of the drive with its content.
using Files = std::map<std::string, std::string>;
Files Contents(const TempDrive& drive, std::string_view relative);
// Every file of a host folder with its content; empty when there is no
// folder.
Files ReadFolder(const std::filesystem::path& folder);
// A path below a folder of the drive, "/" separated.
std::string In(std::string_view dir, std::string_view name);
// The status line announcing a move.
std::string Moving(std::string_view from, std::string_view to);

// The system call that makes a move from one folder of the drive to
// another: a link where such moves go in two steps (dos::MovesInTwoSteps).
std::string MoveCall();

// The status lines of a transcript without their time stamps.
std::vector<std::string> StatusMessages(std::string_view transcript);
